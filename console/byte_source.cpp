#include "console/byte_source.hpp"

namespace console {

byte_source::byte_source(int fd) : fd_(fd) {}

byte_source::byte_source(std::string_view text) : fd_(-1) {
  block_.show(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool byte_source::refill() {
  if (!ended_ && fd_ >= 0 && block_.refill(fd_) > 0) {
    return true;
  }
  // The end of the file or of the text, or an error that no retry mends: the
  // input has ended.
  ended_ = true;
  return false;
}

}  // namespace console
