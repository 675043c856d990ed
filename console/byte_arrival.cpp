#include "console/byte_arrival.hpp"

#include <cstdint>

#include "system/interrupted_retry.hpp"
#include "system/system_calls.hpp"

namespace console {

bool byte_arrives_within(int fd, int milliseconds) {
  // poll_for_input leaves the time not yet waited in `left`, so a wait that
  // a signal interrupted goes on for just that.
  std::int64_t left = std::int64_t{milliseconds} * 1'000'000;
  return system_floor::retry_interrupted([&] { return system_floor::poll_for_input(fd, left); }) == 1;
}

}  // namespace console
