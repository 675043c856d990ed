#include "console/block_cursor.hpp"

#include <cerrno>

#include "system/interrupted_retry.hpp"
#include "system/system_calls.hpp"

namespace console {

using system_floor::retry_interrupted;

system_floor::byte_count block_cursor::refill(int fd) {
  next_ = limit_ = block_;
  if (block_ == nullptr) {
    block_ = block_pool::take();
  }
  system_floor::byte_count got = retry_interrupted([&] { return system_floor::read(fd, block_, block_size); });
  // A non-blocking descriptor with nothing to read yet: waited for, never
  // taken for the end.
  while (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
         retry_interrupted([&] { return system_floor::wait_until_ready(fd, false); }) == 1) {
    got = retry_interrupted([&] { return system_floor::read(fd, block_, block_size); });
  }
  next_ = block_;
  limit_ = block_ + (got > 0 ? static_cast<std::size_t>(got) : 0);
  return got;
}

}  // namespace console
