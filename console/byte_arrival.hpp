#pragma once
// Waiting a bounded time for input on a descriptor.

namespace console {

// True when a byte can be read from `fd` within `milliseconds`. A signal
// that interrupts the wait does not cut it short: it goes on for what is
// left of the time.
bool byte_arrives_within(int fd, int milliseconds);

}  // namespace console
