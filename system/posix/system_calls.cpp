// The entries of system_calls.hpp that every run makes, for POSIX and
// Linux.
#include "system/system_calls.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "system/posix/descriptor_floor.hpp"
#include "system/posix/open_flags.hpp"
#include "system/system_call_seam.hpp"

namespace system_floor {

byte_count read(int fd, void* bytes, std::size_t count) {
  SYSTEM_CALL_SEAM_COUNT("read", fd, count, -1);
  return ::read(fd, bytes, count);
}

byte_count write(int fd, const void* bytes, std::size_t count) {
  SYSTEM_CALL_SEAM_COUNT("write", fd, count, -1);
  return ::write(fd, bytes, count);
}

int open_above_standard(const char* path, open_mode mode) {
  SYSTEM_CALL_SEAM_PATH("open_above_standard", path, -1);
  return move_above_standard(::open(path, open_flags(mode)));
}

int close(int fd) {
  SYSTEM_CALL_SEAM("close", fd, -1);
  return ::close(fd);
}

bool is_terminal(int fd) {
  SYSTEM_CALL_SEAM("is_terminal", fd, false);
  return ::isatty(fd) == 1;
}

bool same_terminal(int a, int b) {
  char name_a[256];
  char name_b[256];
  return ::ttyname_r(a, name_a, sizeof name_a) == 0 && ::ttyname_r(b, name_b, sizeof name_b) == 0 &&
         std::strcmp(name_a, name_b) == 0;
}

namespace {

// open(2) of an existing file, taking the lowest free descriptor: for the
// placeholders of closed standard descriptors alone.
int open_lowest(const char* path, int flags) {
  SYSTEM_CALL_SEAM_PATH("open", path, -1);
  return ::open(path, flags);
}

// Which of the descriptors 0, 1 and 2 are closed: bit k set for descriptor
// k. isatty(3) of a closed descriptor fails with EBADF; of an open one it
// gives 1, or fails with another reason (ENOTTY). Through isatty, which
// every run calls for its output streams, and errno, which it reads for its
// key wait: no further symbol for the dynamic loader to look up
// (docs/performance.md, Cost rules, 1).
unsigned closed_standard_descriptors() {
  SYSTEM_CALL_SEAM("closed_standard_descriptors", -1, 0);
  unsigned closed = 0;
  for (unsigned k = 0; k < 3; ++k) {
    if (::isatty(static_cast<int>(k)) == 0 && errno == EBADF) {
      closed |= 1u << k;
    }
  }
  return closed;
}

// Sets signal `sig` to be ignored; false when it cannot be. The action's
// mask is left as the zeroed structure has it: no signal is blocked while
// an ignored one is taken, so the mask is never read, and a call of
// sigemptyset here would cost every run a lookup of the dynamic loader
// (bench/run-cost).
bool ignore_signal(int sig) {
  SYSTEM_CALL_SEAM("ignore_signal", -1, false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  return ::sigaction(sig, &ignore, nullptr) == 0;
}

}  // namespace

// The placeholders are opened in the order 0, 1, 2: an open takes the
// lowest free descriptor, which is then the one that was closed.
void set_up_standard_descriptors() {
  const unsigned closed = closed_standard_descriptors();
  if (closed != 0) {
    for (int fd = 0; fd <= 2; ++fd) {
      if ((closed & (1u << fd)) != 0) {
        const int placeholder = open_lowest("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (placeholder > 2) {
          close(placeholder);  // not where it was meant to go
        }
      }
    }
  }
  ignore_signal(SIGXFSZ);
}

void* map_memory(std::size_t size) {
  SYSTEM_CALL_SEAM("map_memory", -1, nullptr);
  void* const memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

int wait_until_ready(int fd, bool for_output) {
  SYSTEM_CALL_SEAM("wait_until_ready", fd, -1);
  struct pollfd ready {
    fd, static_cast<short>(for_output ? POLLOUT : POLLIN), 0
  };
  return ::poll(&ready, 1, -1) < 0 ? -1 : 1;
}

namespace {

using nanoseconds = std::int64_t;
constexpr nanoseconds per_second = 1'000'000'000;

nanoseconds monotonic_now() {
  struct timespec now {};
  static_cast<void>(::clock_gettime(CLOCK_MONOTONIC, &now));  // the monotonic clock is always there
  return static_cast<nanoseconds>(now.tv_sec) * per_second + now.tv_nsec;
}

// A time limit of poll(2), in milliseconds: rounded up, so that a wait is
// never shorter than asked, and at most what an int holds.
int as_milliseconds(nanoseconds n) {
  constexpr nanoseconds per_millisecond = 1'000'000;
  constexpr nanoseconds most = std::numeric_limits<int>::max();
  const nanoseconds milliseconds = n / per_millisecond + (n % per_millisecond != 0 ? 1 : 0);
  return static_cast<int>(milliseconds < most ? milliseconds : most);
}

}  // namespace

// poll(2) tells nothing of the time that is left; it is worked out from the
// monotonic clock, which no change of the date moves. poll rather than
// ppoll: no symbol version of its own for the dynamic loader to check, and
// no 64-bit-time variant on 32-bit machines (bench/run-cost).
int poll_for_input(int fd, std::int64_t& left_nanoseconds) {
  SYSTEM_CALL_SEAM("poll_for_input", fd, -1);
  const nanoseconds deadline = monotonic_now() + left_nanoseconds;
  struct pollfd ready {
    fd, POLLIN, 0
  };
  const int result = ::poll(&ready, 1, as_milliseconds(left_nanoseconds));
  const int reason = errno;
  const nanoseconds remaining = deadline - monotonic_now();
  left_nanoseconds = remaining > 0 ? remaining : 0;
  errno = reason;
  if (result == 1 && (ready.revents & POLLIN) == 0) {
    return 0;  // the descriptor was hung up or in error: no input
  }
  return result;
}

}  // namespace system_floor
