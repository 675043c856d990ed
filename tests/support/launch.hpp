#pragma once
// How a test starts a program, and how the program ended: the one options
// type and the one result type of every way of starting one (spawn, and over
// it run_program and pty_session). Times are std::chrono durations.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <variant>
#include <vector>

namespace test_support {

using std::chrono::milliseconds;

class pseudo_terminal;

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
  // The terminal; a pty_session puts its own here.
  const pseudo_terminal* terminal = nullptr;
  // Bytes typed before the program starts: they are in the terminal's input,
  // and their echo in the output, when it begins.
  std::string type_ahead{};
  // Runs the program as the foreground job of a stand-in shell, in a process
  // group of its own, as a job-control shell would. Without it the program
  // leads its session, and its process group is orphaned: the kernel
  // discards the stop signals SIGTSTP, SIGTTIN and SIGTTOU (default action)
  // sent to it. The result is the program's all the same.
  bool as_job = false;
};

using resource = decltype(RLIMIT_FSIZE);

struct resource_limit {
  resource which;
  rlim_t soft;
  // Empty: the hard limit stays as the test process has it.
  std::optional<rlim_t> hard{};
};

// A limit whose soft and hard values are both `value`.
inline resource_limit fixed_limit(resource which, rlim_t value) { return {which, value, value}; }

struct launch_options {
  // argv[0] is the program's path.
  std::vector<std::string> argv{};
  std::variant<input_text, input_pipe, input_descriptor, input_terminal> input{};
  // Standard output to this descriptor of the test's instead of a pipe (the
  // result's `out` stays empty), or -1. Not with a terminal.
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
  // Added to the test's environment ("NAME=value").
  std::vector<std::string> extra_environment{};
};

// How a program ended, and what it wrote.
struct run_result {
  // Standard output (on a terminal everything the terminal showed), and
  // standard error.
  std::string out{};
  std::string err{};
  int exit_status = -1;    // the status of a normal exit, or -1
  int signal = 0;          // the signal that ended the program, or 0
  bool timed_out = false;  // still running at a time limit, then killed
  // The end in words, for a failure message.
  std::string describe() const;
};

// True when standard error holds a report of AddressSanitizer or
// UndefinedBehaviorSanitizer (a program of the sanitizer build).
bool sanitizer_report(std::string_view err);

}  // namespace test_support
