// The hook of system/system_call_seam.hpp for the test-only builds of the
// programs: it follows the plan a test put in the environment and records
// every call (tests/support/fault_plan.hpp has the format).
//
// A hook may run in a signal handler (the terminal's mode is restored
// there), so nothing here allocates or takes a lock: the plan is parsed
// once, at the first call, into fixed storage, and each record line is one
// write(2).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "system/system_call_seam.hpp"
#include "tests/support/fault_plan.hpp"

namespace {

enum class action { fail, shorten, rename_first, append_first, kill };

struct step {
  unsigned long call = 0;
  action what = action::fail;
  int error = 0;
  std::size_t count = 0;
  char from[256] = {};
  char to[256] = {};
};

constexpr std::size_t most_steps = 16;
step steps[most_steps];
std::size_t step_count = 0;
unsigned long calls_made = 0;
bool started = false;
int record_fd = -1;
// Under a file-size limit a record line may meet the limit: its SIGXFSZ is
// taken back, so that only the program's own writes meet it.
bool size_limited = false;

// A descriptor far above those the programs use, so that the record takes
// none that a placeholder or the data file would take.
constexpr int record_descriptor_floor = 200;

// Copies the text up to the next ':' or the end of the step into `into`.
const char* take_field(const char* from, const char* end, char* into, std::size_t size) {
  std::size_t used = 0;
  while (from < end && *from != ':') {
    if (used + 1 < size) {
      into[used++] = *from;
    }
    ++from;
  }
  into[used] = '\0';
  return from < end ? from + 1 : from;
}

void parse_step(const char* begin, const char* end) {
  if (step_count == most_steps) {
    return;
  }
  char field[256];
  step& s = steps[step_count];
  const char* at = take_field(begin, end, field, sizeof field);
  s.call = std::strtoul(field, nullptr, 10);
  at = take_field(at, end, field, sizeof field);
  if (std::strcmp(field, "short") == 0) {
    s.what = action::shorten;
    take_field(at, end, field, sizeof field);
    s.count = std::strtoul(field, nullptr, 10);
  } else if (std::strcmp(field, "kill") == 0) {
    s.what = action::kill;
  } else if (std::strcmp(field, "rename") == 0 || std::strcmp(field, "append") == 0) {
    s.what = std::strcmp(field, "rename") == 0 ? action::rename_first : action::append_first;
    at = take_field(at, end, s.from, sizeof s.from);
    take_field(at, end, s.to, sizeof s.to);
  } else {
    s.what = action::fail;
    s.error = static_cast<int>(std::strtol(field, nullptr, 10));
  }
  ++step_count;
}

void start() {
  started = true;
  if (const char* plan = std::getenv(test_support::plan_variable); plan != nullptr) {
    const char* at = plan;
    while (*at != '\0') {
      while (*at == ' ') {
        ++at;
      }
      const char* end = at;
      while (*end != '\0' && *end != ' ') {
        ++end;
      }
      if (end > at) {
        parse_step(at, end);
      }
      at = end;
    }
  }
  struct rlimit limit {};
  size_limited = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  if (const char* record = std::getenv(test_support::record_variable); record != nullptr) {
    const int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      record_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, record_descriptor_floor);
      ::close(fd);
    }
  }
}

void record(const char* entry, int fd, const char* path) {
  if (record_fd < 0) {
    return;
  }
  char line[512];
  const int length = std::snprintf(line, sizeof line, "%s %d %s\n", entry, fd, path != nullptr ? path : "-");
  if (length > 0) {
    const std::size_t size =
        static_cast<std::size_t>(length) < sizeof line ? static_cast<std::size_t>(length) : sizeof line - 1;
    if (!size_limited) {
      [[maybe_unused]] const ssize_t put = ::write(record_fd, line, size);
      return;
    }
    sigset_t size_signal;
    sigset_t old_mask;
    sigset_t pending;
    ::sigemptyset(&size_signal);
    ::sigaddset(&size_signal, SIGXFSZ);
    ::pthread_sigmask(SIG_BLOCK, &size_signal, &old_mask);
    ::sigpending(&pending);
    const bool pending_before = ::sigismember(&pending, SIGXFSZ) == 1;
    [[maybe_unused]] const ssize_t put = ::write(record_fd, line, size);
    ::sigpending(&pending);
    if (!pending_before && ::sigismember(&pending, SIGXFSZ) == 1) {
      struct timespec no_wait {};
      ::sigtimedwait(&size_signal, nullptr, &no_wait);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  }
}

}  // namespace

namespace system_floor::fault_seam {

namespace {

// Appends the bytes of the file `from` to the file `to`, as a writer that
// takes no lock would; with no allocation, as everything here.
void append_file(const char* from, const char* to) noexcept {
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  const int out = ::open(to, O_WRONLY | O_APPEND | O_CLOEXEC);
  char bytes[512];
  for (ssize_t got = 0; in >= 0 && out >= 0 && (got = ::read(in, bytes, sizeof bytes)) > 0;) {
    static_cast<void>(::write(out, bytes, static_cast<std::size_t>(got)));
  }
  if (in >= 0) {
    ::close(in);
  }
  if (out >= 0) {
    ::close(out);
  }
}

}  // namespace

int enter(const char* entry, int fd, const char* path, std::size_t* count) noexcept {
  const int saved_errno = errno;
  if (!started) {
    start();
  }
  const unsigned long call = ++calls_made;
  record(entry, fd, path);
  int fault = 0;
  for (std::size_t i = 0; i < step_count; ++i) {
    const step& s = steps[i];
    if (s.call != call) {
      continue;
    }
    switch (s.what) {
      case action::fail:
        fault = s.error;
        break;
      case action::shorten:
        if (count != nullptr && *count > s.count) {
          *count = s.count;
        }
        break;
      case action::rename_first:
        ::rename(s.from, s.to);
        break;
      case action::kill:
        ::kill(::getpid(), SIGKILL);
        break;
      case action::append_first:
        append_file(s.from, s.to);
        break;
    }
  }
  errno = saved_errno;
  return fault;
}

}  // namespace system_floor::fault_seam
