#include "console/byte_arrival.hpp"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <time.h>

namespace console {
namespace {

std::int64_t now_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

bool byte_arrives_within(int fd, int milliseconds) {
  const std::int64_t deadline = now_ns() + std::int64_t{milliseconds} * 1'000'000;
  for (;;) {
    const std::int64_t left_ns = deadline - now_ns();
    // Rounded up, so that a wait is never cut below its time.
    const int left_ms = left_ns > 0 ? static_cast<int>((left_ns + 999'999) / 1'000'000) : 0;
    struct pollfd ready {fd, POLLIN, 0};
    const int result = ::poll(&ready, 1, left_ms);
    if (result >= 0 || errno != EINTR) {
      return result == 1 && (ready.revents & POLLIN) != 0;
    }
  }
}

}  // namespace console
