#include "console/byte_arrival.hpp"

#include <cerrno>
#include <ctime>

#include "console/system_calls.hpp"

namespace console {

bool byte_arrives_within(int fd, int milliseconds) {
  // The kernel's ppoll leaves the time not yet waited in its timeout, so a
  // wait that a signal interrupted goes on for just that.
  struct timespec left {};
  left.tv_sec = milliseconds / 1000;
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
  for (;;) {
    const int result = system_calls::poll_for_input(fd, left);
    if (result >= 0 || errno != EINTR) {
      return result == 1;
    }
  }
}

}  // namespace console
