#include "console/byte_source.hpp"

#include <cerrno>

#include "console/system_calls.hpp"

namespace console {

byte_source::byte_source(int fd)
    : fd_(fd), next_(block_), limit_(block_) {}

byte_source::byte_source(std::string_view text)
    : fd_(-1),
      next_(reinterpret_cast<const unsigned char*>(text.data())),
      limit_(reinterpret_cast<const unsigned char*>(text.data()) + text.size()) {}

bool byte_source::refill() {
  if (ended_ || fd_ < 0) {
    ended_ = true;
    return false;
  }
  for (;;) {
    const ssize_t got = system_calls::read(fd_, block_, block_size);
    if (got > 0) {
      next_ = block_;
      limit_ = next_ + got;
      return true;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // End of file, or an error that no retry mends: the input has ended.
    ended_ = true;
    return false;
  }
}

}  // namespace console
