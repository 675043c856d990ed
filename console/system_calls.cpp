#include "console/system_calls.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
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

int close(int fd) { return static_cast<int>(::syscall(SYS_close, fd)); }

// The terminal's mode can be read only from a terminal (TCGETS, as isatty
// itself asks). The kernel's mode is no larger than the C library's.
bool is_terminal(int fd) {
  struct termios mode {};
  return ::syscall(SYS_ioctl, fd, TCGETS, &mode) == 0;
}

// The kernel's sigaction, as x86-64 and arm64 lay it out (handler, flags,
// restorer, a mask of 64 signals): not the C library's larger one. Ignoring
// a signal needs no restorer.
namespace {
struct kernel_sigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};
}  // namespace

bool ignore_signal(int sig) {
  const kernel_sigaction ignore{SIG_IGN, 0, nullptr, 0};
  return ::syscall(SYS_rt_sigaction, sig, &ignore, nullptr, sizeof ignore.mask) == 0;
}

int poll_for_input(int fd, struct timespec& left) {
  struct pollfd ready {fd, POLLIN, 0};
  const long result = ::syscall(SYS_ppoll, &ready, 1, &left, nullptr, sizeof(unsigned long));
  if (result == 1 && (ready.revents & POLLIN) == 0) {
    return 0;  // the descriptor was hung up or in error: no input
  }
  return static_cast<int>(result);
}

}  // namespace console::system_calls
