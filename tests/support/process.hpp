#pragma once
// A program the test has started (see spawn.hpp): its standard input, output
// and error as the test writes and reads them, signals, the waits for its
// end, and its time limit.
//
// The test process never dies of SIGPIPE when a program stops reading: every
// write to the program holds SIGPIPE back in the writing thread and takes
// EPIPE instead. The test's own disposition of SIGPIPE is left as it is.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "tests/support/launch.hpp"
#include "tests/support/unique_fd.hpp"

namespace test_support {

// A started program. The destructor kills (SIGKILL, its whole process group)
// and reaps a program still running.
class process {
 public:
  process(process&&) noexcept;
  process& operator=(process&&) = delete;
  process(const process&) = delete;
  process& operator=(const process&) = delete;
  ~process();

  // The program (in job mode the program, not the stand-in shell).
  pid_t pid() const { return program_pid_; }

  // Queues `bytes` for standard input (a pipe or the terminal) and writes
  // them, reading output meanwhile so that the program never blocks on a full
  // pipe or terminal. False when not all could be written: the program closed
  // its input, or the time limit came.
  bool write_input(std::string_view bytes);
  // Ends standard input (a pipe): the program reads the end of its input.
  void close_input();
  // Closes the test's reading end of standard output, as a reader that goes.
  void close_output();

  // Waits at most `wait` for the program's side: writes queued input, reads
  // what standard output and error (or the terminal) offer. False once there
  // is nothing more to read: both pipes at their end.
  bool pump(milliseconds wait);
  // Everything read from standard output (or the terminal), and from
  // standard error.
  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }

  // Sends `sig` to the program while it has not been reaped.
  void send_signal(int sig) const;

  // True once the program has been reaped.
  bool ended() const { return end_.has_value(); }
  // Each of these returns the end with everything read so far.
  //
  // Waits at most `timeout` for the end, reading output meanwhile; empty when
  // the program still runs. At the time limit the program is killed.
  std::optional<run_result> wait_for_exit(milliseconds timeout);
  // Waits at most `timeout` for the end, then kills the program (the result
  // says timed_out).
  run_result wait_or_kill(milliseconds timeout);
  // Feeds the input text, reads standard output and error until both end,
  // then waits for the end; at the time limit the program is killed.
  run_result run_to_end();
  // Kills the program (and the stand-in shell), reaps it.
  run_result kill();

 private:
  friend process spawn(const launch_options& options);
  process() = default;
  // One round of pump; with `watch_exit` it also returns when the program
  // ends.
  bool poll_once(milliseconds wait, bool watch_exit);
  bool reap(bool block);
  void read_into(unique_fd& fd, std::string& into);
  bool past_time_limit() const;
  // The end (reaped), with the output read so far.
  run_result result() const;

  pid_t child_pid_ = -1;    // the direct child: the program or the stand-in shell
  pid_t program_pid_ = -1;  // the program
  unique_fd exit_watch_;    // a pidfd of the direct child, readable once it ended
  unique_fd input_;
  unique_fd output_fd_;
  unique_fd errors_fd_;
  std::string pending_input_;
  bool close_input_when_written_ = false;
  std::string output_;
  std::string errors_;
  std::chrono::steady_clock::time_point deadline_{};
  std::optional<run_result> end_;  // out and err stay empty: result() adds them
};

}  // namespace test_support
