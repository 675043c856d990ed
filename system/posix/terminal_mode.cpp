// The terminal of a key wait, for POSIX: /dev/tty and its termios mode.
#include "system/terminal_mode.hpp"

#include <cassert>
#include <cerrno>
#include <termios.h>

#include "system/interrupted_retry.hpp"
#include "system/posix/signal_shared.hpp"
#include "system/system_call_seam.hpp"
#include "system/system_calls.hpp"

namespace system_floor {

const char* const key_terminal_name = "/dev/tty";

int open_key_terminal() {
  return retry_interrupted([] {
    return open_above_standard(key_terminal_name,
                               open_mode::read_write | open_mode::no_controlling_terminal | open_mode::close_on_exec);
  });
}

// None controls the process (ENXIO), the system has no terminal device
// (ENOENT, ENODEV), or its terminal was hung up (EIO).
bool means_no_terminal(error_code error) noexcept {
  return error == ENXIO || error == ENOENT || error == ENODEV || error == EIO;
}

namespace {

// tcgetattr(3) and tcsetattr(3), the floor's entries for the mode. May be
// called from a signal handler.
int get_mode(int fd, struct termios& mode) noexcept {
  SYSTEM_CALL_SEAM("tcgetattr", fd, -1);
  return ::tcgetattr(fd, &mode);
}

int set_mode(int fd, int when, const struct termios& mode) noexcept {
  SYSTEM_CALL_SEAM("tcsetattr", fd, -1);
  return ::tcsetattr(fd, when, &mode);
}

// Written before the flags below are set, read only while they are set.
struct termios saved_mode {};
struct termios wait_mode {};

// Read by the signal handlers too.
signal_shared<int> terminal_fd{-1};
signal_shared<bool> wait_in_progress{false};  // resume_key_wait_mode() may switch
signal_shared<bool> wait_mode_on{false};      // the terminal is in the key-wait mode

// Entering the key-wait mode (TCSAFLUSH) discards type-ahead, so that a
// fresh key is awaited; restoring (TCSANOW) keeps whatever was typed after
// the key for the next read.
bool apply(int fd, const struct termios& mode, int when) noexcept {
  return retry_interrupted([&]() noexcept { return set_mode(fd, when, mode); }) == 0;
}

}  // namespace

bool has_terminal_mode(int fd) noexcept {
  struct termios probe {};
  return get_mode(fd, probe) == 0;
}

bool enter_key_wait_mode(int fd) noexcept {
  assert(!wait_in_progress.load() && "one key wait at a time");
  if (get_mode(fd, saved_mode) != 0) {
    return false;
  }
  wait_mode = saved_mode;
  wait_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  wait_mode.c_lflag |= ISIG;  // Ctrl-C and the other signal keys still work
  wait_mode.c_cc[VMIN] = 1;
  wait_mode.c_cc[VTIME] = 0;

  terminal_fd.store(fd);
  wait_in_progress.store(true);
  // The flag goes up before the switch: a signal arriving in between finds
  // it set and restores, which is harmless when nothing was switched yet.
  wait_mode_on.store(true);
  if (!apply(fd, wait_mode, TCSAFLUSH)) {
    leave_key_wait_mode();
    return false;
  }
  return true;
}

void restore_terminal_mode() noexcept {
  const int saved_errno = errno;
  if (wait_mode_on.load()) {
    const int fd = terminal_fd.load();
    if (fd >= 0) {
      apply(fd, saved_mode, TCSANOW);
    }
    // Cleared only after the restore: a signal arriving during it restores
    // once more, which is harmless.
    wait_mode_on.store(false);
  }
  errno = saved_errno;
}

void resume_key_wait_mode() noexcept {
  const int saved_errno = errno;
  const int fd = terminal_fd.load();
  if (wait_in_progress.load() && fd >= 0 && !wait_mode_on.load()) {
    wait_mode_on.store(true);
    apply(fd, wait_mode, TCSAFLUSH);
  }
  errno = saved_errno;
}

void leave_key_wait_mode() noexcept {
  wait_in_progress.store(false);  // first, so that no signal switches back
  restore_terminal_mode();
  terminal_fd.store(-1);
}

}  // namespace system_floor
