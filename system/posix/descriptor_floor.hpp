#pragma once
// The one rule of the system layer for a file it has just opened: the
// programs never hold a file of their own on descriptor 0, 1 or 2, where the
// dialogue's text or a report would land in it. Such a descriptor (a closed
// standard descriptor that no placeholder holds) is moved above them. Only
// for the system layer's own entries: it makes its calls directly.

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace system_floor {

// `fd`, or a copy of it above 2, closed on exec, with `fd` closed; -1 with
// errno as it was for a failed open or copy.
inline int move_above_standard(int fd) {
  if (fd < 0 || fd > 2) {
    return fd;
  }
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int reason = errno;
  ::close(fd);
  errno = reason;
  return moved;
}

}  // namespace system_floor
