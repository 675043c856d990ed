#include "console/byte_source.hpp"

#include <cerrno>

#include "console/report.hpp"
#include "console/text_writer.hpp"

namespace console {

byte_source::byte_source(int fd) : fd_(fd) {}

byte_source::byte_source(std::string_view text) : fd_(-1) {
  block_.show(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool byte_source::refill() {
  if (ended_) {
    return false;
  }
  const system_floor::byte_count got = fd_ >= 0 ? block_.refill(fd_) : 0;
  if (got > 0) {
    return true;
  }
  // The end of the file or of the text, or an error that no retry mends: the
  // input has ended. An error is not the end: it is kept and told.
  ended_ = true;
  if (got < 0) {
    error_ = errno;
    if (report_ != nullptr) {
      report_failure(*report_, system_floor::failure::of_error("cannot read", "standard input", error_),
                     system_failure_status);
    }
  }
  return false;
}

}  // namespace console
