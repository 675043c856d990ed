#include "console/block_cursor.hpp"

#include "console/interrupted_retry.hpp"
#include "console/system_calls.hpp"

namespace console {

ssize_t block_cursor::refill(int fd) {
  const ssize_t got = retry_interrupted([&] { return system_calls::read(fd, block_, block_size); });
  next_ = block_;
  limit_ = block_ + (got > 0 ? static_cast<std::size_t>(got) : 0);
  return got;
}

}  // namespace console
