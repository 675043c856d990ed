#include "console/system_calls.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace console::system_calls {

ssize_t read(int fd, void* bytes, std::size_t count) { return ::syscall(SYS_read, fd, bytes, count); }

ssize_t write(int fd, const void* bytes, std::size_t count) { return ::syscall(SYS_write, fd, bytes, count); }

// openat with the working directory: every architecture has it (arm64 has
// no plain open).
int open(const char* path, int flags) {
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, 0));
}

// The terminal's mode can be read only from a terminal (TCGETS, as isatty
// itself asks). The kernel's mode is no larger than the C library's.
bool is_terminal(int fd) {
  struct termios mode {};
  return ::syscall(SYS_ioctl, fd, TCGETS, &mode) == 0;
}

}  // namespace console::system_calls
