#include "console/system_calls.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "console/descriptor_floor.hpp"
#include "console/system_call_seam.hpp"

namespace console::system_calls {

ssize_t read(int fd, void* bytes, std::size_t count) {
  SYSTEM_CALL_SEAM_COUNT("read", fd, count, -1);
  return ::read(fd, bytes, count);
}

ssize_t write(int fd, const void* bytes, std::size_t count) {
  SYSTEM_CALL_SEAM_COUNT("write", fd, count, -1);
  return ::write(fd, bytes, count);
}

int open(const char* path, int flags) {
  SYSTEM_CALL_SEAM_PATH("open", path, -1);
  return ::open(path, flags);
}

int open_above_standard(const char* path, int flags) {
  SYSTEM_CALL_SEAM_PATH("open_above_standard", path, -1);
  return move_above_standard(::open(path, flags));
}

int close(int fd) {
  SYSTEM_CALL_SEAM("close", fd, -1);
  return ::close(fd);
}

bool is_terminal(int fd) {
  SYSTEM_CALL_SEAM("is_terminal", fd, false);
  return ::isatty(fd) == 1;
}

// Both through ppoll, which every run links already (poll_for_input): no
// further symbol for the dynamic loader to look up (bench/run-cost).
unsigned closed_standard_descriptors() {
  SYSTEM_CALL_SEAM("closed_standard_descriptors", -1, 0);
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  struct timespec no_wait {};
  unsigned closed = 0;
  if (::ppoll(standard, 3, &no_wait, nullptr) >= 0) {
    for (unsigned k = 0; k < 3; ++k) {
      if ((standard[k].revents & POLLNVAL) != 0) {
        closed |= 1u << k;
      }
    }
  }
  return closed;
}

int wait_until_ready(int fd, bool for_output) {
  SYSTEM_CALL_SEAM("wait_until_ready", fd, -1);
  struct pollfd ready {
    fd, static_cast<short>(for_output ? POLLOUT : POLLIN), 0
  };
  return ::ppoll(&ready, 1, nullptr, nullptr) < 0 ? -1 : 1;
}

bool ignore_signal(int sig) {
  SYSTEM_CALL_SEAM("ignore_signal", -1, false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return ::sigaction(sig, &ignore, nullptr) == 0;
}

namespace {

using nanoseconds = long long;
constexpr nanoseconds per_second = 1'000'000'000;

nanoseconds monotonic_now() {
  struct timespec now {};
  static_cast<void>(::clock_gettime(CLOCK_MONOTONIC, &now));  // the monotonic clock is always there
  return static_cast<nanoseconds>(now.tv_sec) * per_second + now.tv_nsec;
}

nanoseconds as_nanoseconds(const struct timespec& t) {
  return static_cast<nanoseconds>(t.tv_sec) * per_second + t.tv_nsec;
}

struct timespec as_timespec(nanoseconds n) {
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(n / per_second);
  t.tv_nsec = static_cast<long>(n % per_second);
  return t;
}

}  // namespace

// The C library's ppoll leaves its time limit as it was; what is left is
// worked out from the monotonic clock, which no change of the date moves.
int poll_for_input(int fd, struct timespec& left) {
  SYSTEM_CALL_SEAM("poll_for_input", fd, -1);
  const nanoseconds deadline = monotonic_now() + as_nanoseconds(left);
  struct pollfd ready {
    fd, POLLIN, 0
  };
  const int result = ::ppoll(&ready, 1, &left, nullptr);
  const int reason = errno;
  const nanoseconds remaining = deadline - monotonic_now();
  left = as_timespec(remaining > 0 ? remaining : 0);
  errno = reason;
  if (result == 1 && (ready.revents & POLLIN) == 0) {
    return 0;  // the descriptor was hung up or in error: no input
  }
  return result;
}

int tcgetattr(int fd, struct termios& mode) noexcept {
  SYSTEM_CALL_SEAM("tcgetattr", fd, -1);
  return ::tcgetattr(fd, &mode);
}

int tcsetattr(int fd, int when, const struct termios& mode) noexcept {
  SYSTEM_CALL_SEAM("tcsetattr", fd, -1);
  return ::tcsetattr(fd, when, &mode);
}

}  // namespace console::system_calls
