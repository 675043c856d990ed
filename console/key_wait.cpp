#include "console/key_wait.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <termios.h>

#include "console/byte_arrival.hpp"
#include "console/interrupted_retry.hpp"
#include "console/system_calls.hpp"
#include "console/terminal_mode.hpp"

namespace console {
namespace {

// The signals that would otherwise end or stop the program with the
// terminal still in the key-wait mode: every one whose default action ends
// the process and that a handler can catch, and the stop from the terminal.
// SIGSEGV, SIGBUS, SIGFPE and SIGILL are not among them: the program never
// raises them, and a handler could only hide its fault. The stops of a
// background job (SIGTTIN, SIGTTOU) keep their default: the kernel sends
// them before a background job's switch of the mode or its read is made,
// so they never find the terminal switched by it.
constexpr int named_signals[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP,   SIGALRM, SIGUSR1,
    SIGUSR2,   SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPOLL
    SIGPOLL,  // the same signal as SIGIO where both are named
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The real-time signals are guarded too: their default action ends the
// process as SIGUSR1's does, and any process may send them (kill -s RTMIN,
// sigqueue). The C library keeps the ones below SIGRTMIN for itself. Their
// cost is two sigaction calls each per wait, which is made only on a
// terminal, for a person's key.
//
// Indexed by signal number, filled before any handler is installed; the
// handlers only read them.
constexpr int signal_slots = NSIG;  // one above the highest signal number
std::array<struct sigaction, signal_slots> previous_actions{};
std::array<bool, signal_slots> guarded{};
struct sigaction guard_action {};

bool in_range(int sig) { return sig > 0 && sig < signal_slots; }

// Calls take(sig) once for each signal to guard; a number named twice
// (SIGIO and SIGPOLL) is taken once.
template <class Take>
void for_each_guarded_signal(Take take) {
  std::array<bool, signal_slots> seen{};
  const auto once = [&](int sig) {
    if (in_range(sig) && !seen[static_cast<std::size_t>(sig)]) {
      seen[static_cast<std::size_t>(sig)] = true;
      take(sig);
    }
  };
  for (const int sig : named_signals) {
    once(sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    once(sig);
  }
}

// Restores the terminal, then lets the signal take the effect it would have
// had without the wait: the disposition from before the wait is put back and
// the signal raised again, unblocked, from inside the handler. A default
// action that ends the program ends it here. A stop stops it here; once
// continued, raise() returns, and the handler puts itself back and switches
// the terminal to the key-wait mode again, so that the interrupted read goes
// on. An earlier handler of the program runs here and the wait goes on the
// same way when it returns.
void on_guarded_signal(int sig) {
  const int saved_errno = errno;
  restore_terminal_mode();
  if (in_range(sig) && guarded[static_cast<std::size_t>(sig)]) {
    sigset_t only_this;
    ::sigemptyset(&only_this);
    ::sigaddset(&only_this, sig);
    ::sigaction(sig, &previous_actions[static_cast<std::size_t>(sig)], nullptr);
    ::sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
    static_cast<void>(::raise(sig));  // a handler has no one to tell that it failed
    ::sigprocmask(SIG_BLOCK, &only_this, nullptr);
    ::sigaction(sig, &guard_action, nullptr);
  }
  resume_key_wait_mode();
  errno = saved_errno;
}

// Installs the handlers for the time of one wait and puts the previous
// dispositions back afterwards. A signal the program ignores stays ignored
// (the programs ignore SIGXFSZ, so that a write past a size limit fails
// instead).
class signal_guard {
 public:
  signal_guard() {
    guard_action = {};
    guard_action.sa_handler = on_guarded_signal;
    // No SA_RESTART: the read returns EINTR and is retried. While one of the
    // handlers runs the other guarded signals wait.
    ::sigemptyset(&guard_action.sa_mask);
    for_each_guarded_signal([](int sig) { ::sigaddset(&guard_action.sa_mask, sig); });
    for_each_guarded_signal([](int sig) {
      const auto k = static_cast<std::size_t>(sig);
      guarded[k] = false;
      if (::sigaction(sig, nullptr, &previous_actions[k]) == 0 && previous_actions[k].sa_handler != SIG_IGN) {
        guarded[k] = ::sigaction(sig, &guard_action, nullptr) == 0;
      }
    });
  }
  ~signal_guard() {
    for_each_guarded_signal([](int sig) {
      const auto k = static_cast<std::size_t>(sig);
      if (guarded[k]) {
        ::sigaction(sig, &previous_actions[k], nullptr);
        guarded[k] = false;
      }
    });
  }
  signal_guard(const signal_guard&) = delete;
  signal_guard& operator=(const signal_guard&) = delete;
};

// One byte; an interrupted read is retried, end of file or an error gives
// false.
bool read_byte(int fd, unsigned char& byte) {
  return retry_interrupted([&] { return system_calls::read(fd, &byte, 1); }) == 1;
}

// True when a byte arrives within a moment: the bytes of one keystroke come
// together, a person's next key does not.
bool byte_follows(int fd) { return byte_arrives_within(fd, 25); }

// One keystroke. Keys that send several bytes are taken whole: a character
// of several bytes (by its first byte's length mark), an escape sequence (an
// arrow or function key: ESC [ ... final byte, ESC O x, or ESC and one key).
// What is typed after the key stays for the next read. The end of file or
// an error ends the wait as a key would.
void read_one_key(int fd) {
  unsigned char byte = 0;
  if (!read_byte(fd, byte)) {
    return;
  }
  int continuation = 0;
  if ((byte & 0xE0u) == 0xC0u) {
    continuation = 1;
  } else if ((byte & 0xF0u) == 0xE0u) {
    continuation = 2;
  } else if ((byte & 0xF8u) == 0xF0u) {
    continuation = 3;
  }
  for (; continuation > 0 && byte_follows(fd); --continuation) {
    read_byte(fd, byte);
  }
  if (byte != 0x1Bu || !byte_follows(fd) || !read_byte(fd, byte)) {
    return;
  }
  if (byte == 'O' && byte_follows(fd)) {
    read_byte(fd, byte);
  } else if (byte == '[') {
    // Parameter and intermediate bytes, then one final byte; bounded, so that
    // a stream of bytes cannot hold the wait.
    for (int taken = 0; taken < 32 && byte_follows(fd) && read_byte(fd, byte); ++taken) {
      if (byte >= 0x40u && byte <= 0x7Eu) {
        break;
      }
    }
  }
}

void wait_on_terminal(int fd) {
  struct termios probe {};
  if (system_calls::tcgetattr(fd, probe) != 0) {
    return;  // not a terminal
  }
  // The handlers go in before the switch and come out after the restore, so
  // no signal finds the terminal switched and unguarded.
  const signal_guard guard;
  if (enter_key_wait_mode(fd)) {
    read_one_key(fd);
  }
  leave_key_wait_mode();
}

// The reasons an open of /dev/tty gives where the program has no terminal
// to wait on: none controls it (ENXIO), the system has no terminal device
// (ENOENT, ENODEV), or its terminal was hung up (EIO).
bool no_terminal(int reason) { return reason == ENXIO || reason == ENOENT || reason == ENODEV || reason == EIO; }

}  // namespace

int wait_for_key_press() {
  const int fd =
      retry_interrupted([] { return system_calls::open_above_standard("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) {
    const int reason = errno;
    return no_terminal(reason) ? 0 : reason;
  }
  wait_on_terminal(fd);
  system_calls::close(fd);
  return 0;
}

}  // namespace console
