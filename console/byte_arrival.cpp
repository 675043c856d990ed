#include "console/byte_arrival.hpp"

#include <ctime>

#include "console/interrupted_retry.hpp"
#include "console/system_calls.hpp"

namespace console {

bool byte_arrives_within(int fd, int milliseconds) {
  // poll_for_input leaves the time not yet waited in `left`, so a wait that
  // a signal interrupted goes on for just that.
  struct timespec left {};
  left.tv_sec = milliseconds / 1000;
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
  return retry_interrupted([&] { return system_calls::poll_for_input(fd, left); }) == 1;
}

}  // namespace console
