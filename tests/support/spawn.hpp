#pragma once
// Starting a program for a test, the one way all tests, fuzzers and
// benchmarks do it.
//
// The program always gets a session of its own, so it has no controlling
// terminal unless it is started on a pseudo-terminal. Its signals are as a
// login shell leaves them: every one at its default action and none blocked
// (SIGPIPE and SIGXFSZ included), except those a test names to be ignored on
// purpose. Its standard input is a fixed text, a pipe the test writes, a
// descriptor of the test's, or a pseudo-terminal; standard output and error
// are pipes the test reads (or the terminal). Resource limits, the working
// directory and an unprivileged user are set on request; after its time
// limit, a wait kills it.
//
// Everything the new process needs is made before it is started. The common
// case (no terminal, no limits, no other user, no signal ignored) is left to
// posix_spawn, which does not copy the test's address space; the others
// fork, and between fork and exec the new process makes system calls only
// and allocates nothing. Either way tests may start programs from several
// threads at once. A program that cannot be started (a wrong path, a
// directory it may not enter) makes spawn throw std::runtime_error with the
// reason.
//
// The test process never dies of SIGPIPE when a program stops reading: every
// write to the program holds SIGPIPE back in the writing thread and takes
// EPIPE instead. The test's own disposition of SIGPIPE is left as it is.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <variant>
#include <vector>

#include "tests/support/unique_fd.hpp"

namespace test_support {

using std::chrono::milliseconds;

// How a program ended.
struct exit_report {
  bool exited = false;  // ended by exit(); `code` holds the status
  int code = -1;
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // still running at a time limit, then killed
  std::string describe() const;
};

// A fresh pseudo-terminal, both sides held open (closed on exec). Keeping the
// slave side open lets a test read the terminal's mode after the program
// ended, and reading the master side never fails because the last slave
// descriptor closed.
class pseudo_terminal {
 public:
  pseudo_terminal();  // throws std::system_error
  int master() const { return master_.get(); }
  int slave() const { return slave_.get(); }

 private:
  unique_fd master_;
  unique_fd slave_;
};

// Standard input: the text, through a pipe that is closed once all of it is
// written (at once when it is empty).
struct input_text {
  std::string text;
};
// Standard input: a pipe that stays open; the test writes it with
// process::write_input and ends it with process::close_input.
struct input_pipe {};
// Standard input: a descriptor of the test's, which stays the test's.
struct input_descriptor {
  int fd = -1;
};
// The terminal as controlling terminal and as standard input, output and
// error.
struct input_terminal {
  const pseudo_terminal* terminal = nullptr;
  // Bytes typed before the program starts: they are in the terminal's input,
  // and their echo in the output, when it begins.
  std::string type_ahead{};
  // Runs the program as the foreground job of a stand-in shell, in a process
  // group of its own, as a job-control shell would. Without it the program
  // leads its session, and its process group is orphaned: the kernel
  // discards the stop signals SIGTSTP, SIGTTIN and SIGTTOU (default action)
  // sent to it. The exit report is the program's all the same.
  bool as_job = false;
};

using resource = decltype(RLIMIT_FSIZE);

struct resource_limit {
  resource which;
  rlim_t soft;
  // Empty: the hard limit stays as the test process has it.
  std::optional<rlim_t> hard{};
};

struct spawn_options {
  // argv[0] is the program's path.
  std::vector<std::string> argv{};
  std::variant<input_text, input_pipe, input_descriptor, input_terminal> input{};
  // Standard output to this descriptor of the test's instead of a pipe, or -1.
  // Not with a terminal.
  int output_descriptor = -1;
  // Standard error where standard output goes, instead of a pipe of its own.
  bool errors_to_output = false;
  // Empty: the working directory of the test.
  std::string working_directory{};
  std::vector<resource_limit> limits{};
  // Signals ignored on purpose; every other one is at its default action.
  std::vector<int> ignored_signals{};
  // When the test runs as root: the program runs as the user nobody (and its
  // group, no supplementary groups), so that file permissions hold for it. The
  // working directory and the files it uses must be open to that user (a
  // temporary_directory is not: chmod it). Without root the program runs as
  // the test does.
  bool as_nobody = false;
  // From the start: a wait still waiting then kills the program.
  milliseconds time_limit{20'000};
};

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

  // The end, once the program has been reaped.
  const std::optional<exit_report>& end() const { return end_; }
  // Waits at most `timeout` for the end, reading output meanwhile; empty when
  // the program still runs. At the time limit the program is killed.
  std::optional<exit_report> wait_for_exit(milliseconds timeout);
  // Waits at most `timeout` for the end, then kills the program (the report
  // says timed_out).
  exit_report wait_or_kill(milliseconds timeout);
  // Feeds the input text, reads standard output and error until both end,
  // then waits for the end; at the time limit the program is killed.
  exit_report run_to_end();
  // Kills the program (and the stand-in shell), reaps it.
  exit_report kill();

 private:
  friend process spawn(const spawn_options& options);
  process() = default;
  // One round of pump; with `watch_exit` it also returns when the program
  // ends.
  bool poll_once(milliseconds wait, bool watch_exit);
  bool reap(bool block);
  void read_into(unique_fd& fd, std::string& into);
  bool past_time_limit() const;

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
  std::optional<exit_report> end_;
};

process spawn(const spawn_options& options);

}  // namespace test_support
