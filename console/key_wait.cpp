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
// terminal still in the key-wait mode.
constexpr std::array<int, 5> guarded_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Filled before any handler is installed; the handlers only read them.
std::array<struct sigaction, guarded_signals.size()> previous_actions{};
std::array<bool, guarded_signals.size()> guarded{};
struct sigaction guard_action {};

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
  std::size_t index = 0;
  while (index < guarded_signals.size() && guarded_signals[index] != sig) {
    ++index;
  }
  if (index < guarded_signals.size()) {
    sigset_t only_this;
    ::sigemptyset(&only_this);
    ::sigaddset(&only_this, sig);
    ::sigaction(sig, &previous_actions[index], nullptr);
    ::sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
    static_cast<void>(::raise(sig));  // a handler has no one to tell that it failed
    ::sigprocmask(SIG_BLOCK, &only_this, nullptr);
    ::sigaction(sig, &guard_action, nullptr);
  }
  resume_key_wait_mode();
  errno = saved_errno;
}

// Installs the handlers for the time of one wait and puts the previous
// dispositions back afterwards. A signal the program ignores stays ignored.
class signal_guard {
 public:
  signal_guard() {
    guard_action = {};
    guard_action.sa_handler = on_guarded_signal;
    // No SA_RESTART: the read returns EINTR and is retried. While one of the
    // handlers runs the other guarded signals wait.
    ::sigemptyset(&guard_action.sa_mask);
    for (const int sig : guarded_signals) {
      ::sigaddset(&guard_action.sa_mask, sig);
    }
    for (std::size_t i = 0; i < guarded_signals.size(); ++i) {
      guarded[i] = false;
      if (::sigaction(guarded_signals[i], nullptr, &previous_actions[i]) == 0 &&
          previous_actions[i].sa_handler != SIG_IGN) {
        guarded[i] = ::sigaction(guarded_signals[i], &guard_action, nullptr) == 0;
      }
    }
  }
  ~signal_guard() {
    for (std::size_t i = 0; i < guarded_signals.size(); ++i) {
      if (guarded[i]) {
        ::sigaction(guarded_signals[i], &previous_actions[i], nullptr);
        guarded[i] = false;
      }
    }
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

}  // namespace

void wait_for_key_press() {
  const int fd = retry_interrupted(
      [] { return system_calls::open_above_standard("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) {
    return;  // no controlling terminal
  }
  wait_on_terminal(fd);
  system_calls::close(fd);
}

}  // namespace console
