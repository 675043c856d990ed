#pragma once
// A program run on a fresh pseudo-terminal, for tests that need a real
// terminal: key waits, terminal modes, signals typed or sent. A thin layer
// over spawn with a terminal, started from the same launch_options.
//
// The program gets a new session with the terminal as its controlling
// terminal and as standard input, output and error; all signals at their
// default disposition, none blocked; no core files. The test writes bytes as
// if typed, reads the output (everything read is kept in the transcript),
// sends signals, looks at the terminal's current mode, and waits for the end.
// A program still running when the session goes is killed.
//
// The session keeps the terminal's slave side open itself, so the terminal's
// mode stays readable after the program ended.
//
// Times are bounds, not delays: every wait polls and returns as soon as its
// condition holds.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "tests/support/spawn.hpp"

namespace test_support {

class pty_session {
 public:
  // The options' input is input_terminal (type-ahead, job mode) on the
  // session's own terminal; any other input is taken as input_terminal{}.
  // Not with output_descriptor or errors_to_output: the terminal takes both.
  // Throws std::runtime_error when the terminal or the process cannot be
  // made.
  explicit pty_session(const launch_options& options);
  pty_session(const pty_session&) = delete;
  pty_session& operator=(const pty_session&) = delete;

  // The program's process (also in job mode).
  pid_t pid() const { return program_.pid(); }

  // Types `bytes` on the terminal.
  void write(std::string_view bytes);

  // Reads until `text` appears in the output after the previous match, or
  // the time is up. On success the next search starts after this match, so
  // a repeated prompt is matched once per occurrence.
  bool read_until(std::string_view text, milliseconds timeout);
  // Everything read so far.
  const std::string& transcript() const { return program_.output(); }

  void send_signal(int sig) const { program_.send_signal(sig); }

  // The terminal's current mode (the program's settings), and its mode
  // before the program started.
  struct termios terminal_mode() const;
  const struct termios& initial_mode() const { return initial_mode_; }
  // True when the program is stopped (job control).
  bool is_stopped() const;
  // Polls `condition` until it holds or the time is up, reading output
  // meanwhile so that the program never blocks on a full terminal.
  bool wait_for(const std::function<bool()>& condition, milliseconds timeout);

  // Waits for the end; at the time limit the program is killed and the
  // result says timed_out. May be called again: it returns the same end.
  // The result's `out` is the transcript.
  run_result wait_for_exit(milliseconds timeout);
  // Types `key` every 50 ms until the program ends, at most `timeout`. For a
  // program that discards keys typed before its key wait began, whose start
  // the test cannot see.
  run_result press_key_until_exit(std::string_view key, milliseconds timeout);

 private:
  pseudo_terminal terminal_;
  struct termios initial_mode_ {};
  process program_;
  std::size_t search_from_ = 0;
};

}  // namespace test_support
