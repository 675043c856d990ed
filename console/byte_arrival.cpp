#include "console/byte_arrival.hpp"

#include <cerrno>
#include <sys/select.h>

namespace console {

bool byte_arrives_within(int fd, int milliseconds) {
  // select(), not poll(): on Linux it leaves the time not yet waited in the
  // timeout, so a wait that a signal interrupted goes on for just that.
  struct timeval left {};
  left.tv_sec = milliseconds / 1000;
  left.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    const int result = ::select(fd + 1, &readable, nullptr, nullptr, &left);
    if (result >= 0 || errno != EINTR) {
      return result == 1;
    }
  }
}

}  // namespace console
