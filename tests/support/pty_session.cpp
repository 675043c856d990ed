/*
 * Starts a program on the session's own terminal and drives it by turns of checking and pumping.
 * Each waiting loop fixes a deadline, looks at its condition, then lets the process exchange bytes
 * for a short slice. Output gathered that way grows the transcript, which read_until searches from
 * the end of its last match.
 */
#include "tests/support/pty_session.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/resource.h>
#include <system_error>

namespace test_support {
namespace {

using steady = std::chrono::steady_clock;

constexpr milliseconds poll_step{5};

// Cut to 0..cap: with a cap of 50 ms, 120 ms left gives 50 and 30 left gives 30. Less than 1 ms
// left rounds to 0, which callers take as time up.
milliseconds remaining(steady::time_point deadline, milliseconds cap) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady::now());
  return std::clamp(left, milliseconds{0}, cap);
}

struct termios mode_of(const pseudo_terminal& terminal) {
  struct termios mode {};
  if (::tcgetattr(terminal.slave(), &mode) != 0) {
    throw std::system_error(errno, std::generic_category(), "tcgetattr");
  }
  return mode;
}

process start(const launch_options& options, const pseudo_terminal& terminal) {
  launch_options spawning = options;
  input_terminal on_terminal;
  if (const auto* given = std::get_if<input_terminal>(&options.input)) {
    on_terminal = *given;
  }
  on_terminal.terminal = &terminal;
  spawning.input = on_terminal;
  // Added last, so it also overrides a core limit among the caller's options, as limits are set in
  // order.
  spawning.limits.push_back(fixed_limit(RLIMIT_CORE, 0));
  return spawn(spawning);
}

}  // namespace

// Relies on the members' declaration order: the terminal exists first, and its mode is read before
// the program can change it.
pty_session::pty_session(const launch_options& options)
    : initial_mode_(mode_of(terminal_)), program_(start(options, terminal_)) {}

void pty_session::write(std::string_view bytes) {
  if (!program_.write_input(bytes)) {
    throw std::runtime_error("pty_session: the terminal did not take the bytes typed");
  }
}

bool pty_session::read_until(std::string_view text, milliseconds timeout) {
  const auto deadline = steady::now() + timeout;
  for (;;) {
    const std::size_t found = transcript().find(text, search_from_);
    if (found != std::string::npos) {
      // Searching "ok" twice in "ok ok" matches at 0, then from 2 at 3. A failed search leaves the
      // position alone, so text split over two reads is still found.
      search_from_ = found + text.size();
      return true;
    }
    const milliseconds left = remaining(deadline, milliseconds{50});
    if (left.count() == 0) {
      return false;
    }
    program_.pump(left);
  }
}

struct termios pty_session::terminal_mode() const {
  return mode_of(terminal_);
}

// False also when the stat file cannot be read, since the line is then empty. A tracing stop,
// shown as a lowercase t, does not count.
bool pty_session::is_stopped() const {
  std::ifstream stat("/proc/" + std::to_string(pid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  // pid (command) state ...; the command may hold blanks and parentheses.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

bool pty_session::wait_for(const std::function<bool()>& condition, milliseconds timeout) {
  const auto deadline = steady::now() + timeout;
  for (;;) {
    if (condition()) {
      return true;
    }
    const milliseconds left = remaining(deadline, poll_step);
    if (left.count() == 0) {
      return false;
    }
    program_.pump(left);
  }
}

run_result pty_session::wait_for_exit(milliseconds timeout) { return program_.wait_or_kill(timeout); }

// With a timeout of 120 ms and a program that keeps running, keys go out at about 0, 50 and 100
// ms, and the last wait is 20 ms.
run_result pty_session::press_key_until_exit(std::string_view key, milliseconds timeout) {
  const auto deadline = steady::now() + timeout;
  while (!program_.ended()) {
    const milliseconds left = remaining(deadline, milliseconds{50});
    if (left.count() == 0) {
      return program_.kill();
    }
    write(key);
    if (std::optional<run_result> end = program_.wait_for_exit(left)) {
      return *end;
    }
  }
  return program_.kill();
}

}  // namespace test_support
