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

#include <chrono>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <variant>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/pseudo_terminal.hpp"

namespace test_support {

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

process spawn(const spawn_options& options);

}  // namespace test_support
