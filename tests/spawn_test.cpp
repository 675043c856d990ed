// How the test support starts programs: what a program finds when it starts
// (signals, session, terminal, limits, user, directory), and that the test
// itself survives a program that stops reading or runs too long. The
// programs are the system's own (cat of /proc/self/..., sh), which leave
// their signals and limits as they found them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run_conditions.hpp"
#include "tests/support/spawn.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::launch_options;
using test_support::process;
using test_support::run_result;
using test_support::spawn;

// Sets a signal's disposition in the test process for the life of the
// object.
class disposition_for_a_while {
 public:
  disposition_for_a_while(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(sig_, &action, &old_);
  }
  ~disposition_for_a_while() { ::sigaction(sig_, &old_, nullptr); }
  disposition_for_a_while(const disposition_for_a_while&) = delete;
  disposition_for_a_while& operator=(const disposition_for_a_while&) = delete;

 private:
  int sig_;
  struct sigaction old_ {};
};

// Blocks signals in this thread for the life of the object.
class blocked_for_a_while {
 public:
  explicit blocked_for_a_while(std::initializer_list<int> signals) {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int sig : signals) {
      ::sigaddset(&set, sig);
    }
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~blocked_for_a_while() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  blocked_for_a_while(const blocked_for_a_while&) = delete;
  blocked_for_a_while& operator=(const blocked_for_a_while&) = delete;

 private:
  sigset_t old_{};
};

// The value of a field of /proc/<pid>/status ("SigIgn:\t000...\n"), as hex.
std::optional<std::uint64_t> status_mask(const std::string& status, const std::string& field) {
  const std::size_t at = status.find(field + ":\t");
  if (at == std::string::npos) {
    return std::nullopt;
  }
  return std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 16);
}

// The signals from 32 to SIGRTMIN - 1, as /proc/<pid>/status masks them:
// the C library keeps them for itself, so no program can ignore or reset
// them, and a disposition the environment gave them (seen in a package
// build) reaches every program untouched.
std::uint64_t reserved_by_the_c_library() {
  std::uint64_t mask = 0;
  for (int sig = 32; sig < SIGRTMIN; ++sig) {
    mask |= std::uint64_t{1} << (sig - 1);
  }
  return mask;
}

// The signal numbers signal_state_probe lists after `label` on its line.
std::vector<int> signals_listed(const std::string& out, const std::string& label) {
  std::vector<int> numbers;
  const std::size_t at = out.find(label);
  if (at == std::string::npos) {
    return {-1};
  }
  std::istringstream line(out.substr(at + label.size(), out.find('\n', at) - at - label.size()));
  for (int sig = 0; line >> sig;) {
    numbers.push_back(sig);
  }
  return numbers;
}

// The fields of /proc/<pid>/stat after the command: state, ppid, pgrp,
// session, tty_nr, tpgid, ...
std::vector<long long> stat_fields(const std::string& stat) {
  std::vector<long long> fields;
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string state;
  rest >> state;
  for (long long value = 0; rest >> value;) {
    fields.push_back(value);
  }
  return fields;
}

// The soft and hard limit of a line of /proc/<pid>/limits, whose first 26
// columns hold the limit's name.
std::string limit_of(const std::string& limits, const std::string& name) {
  const std::size_t at = limits.find("\n" + name + "  ");
  if (at == std::string::npos) {
    return "no line " + name;
  }
  std::istringstream line(limits.substr(at + 1 + 26, limits.find('\n', at + 1) - at - 27));
  std::string soft;
  std::string hard;
  line >> soft >> hard;
  return soft + " " + hard;
}

// Runs the program to its end; on a terminal the output is the terminal's.
struct finished {
  run_result end;
  pid_t pid = -1;
};

finished run(const launch_options& options) {
  process p = spawn(options);
  const pid_t pid = p.pid();
  if (std::holds_alternative<test_support::input_terminal>(options.input)) {
    return {p.wait_or_kill(5s), pid};
  }
  return {p.run_to_end(), pid};
}

TEST(spawn, every_signal_starts_at_its_default_and_none_blocked_whatever_the_test_has) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  // The test process ignores SIGPIPE, SIGXFSZ and SIGINT and blocks SIGUSR1
  // and SIGTERM; none of it reaches the program. A shell leaves all
  // dispositions at their defaults and blocks nothing.
  const disposition_for_a_while pipe_ignored(SIGPIPE, SIG_IGN);
  const disposition_for_a_while size_ignored(SIGXFSZ, SIG_IGN);
  const disposition_for_a_while interrupt_ignored(SIGINT, SIG_IGN);
  const blocked_for_a_while blocked({SIGUSR1, SIGTERM});
  const test_support::pseudo_terminal terminal;
  const test_support::unique_fd dev_null = test_support::open_file("/dev/null", O_RDONLY);

  struct signal_case {
    const char* why;
    decltype(launch_options::input) input;
    std::vector<int> ignored;
  };
  const signal_case cases[] = {
      {"standard input a text", test_support::input_text{"x"}, {}},
      {"standard input a pipe", test_support::input_pipe{}, {}},
      {"standard input a descriptor of the test", test_support::input_descriptor{dev_null.get()}, {}},
      {"on a terminal", test_support::input_terminal{&terminal}, {}},
      {"on a terminal, as a job", test_support::input_terminal{&terminal, "", true}, {}},
      {"SIGXFSZ and SIGHUP ignored on purpose", test_support::input_text{}, {SIGXFSZ, SIGHUP}},
  };
  for (const signal_case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.ignored.empty()) {
      // Nothing ignored and nothing blocked is the same in every numbering:
      // the kernel's own view, through a program of the machine.
      const finished f = run({.argv = {"/bin/cat", "/proc/self/status"}, .input = c.input});
      const std::string& out = f.end.out;
      ASSERT_EQ(f.end.exit_status, 0) << f.end.describe() << "\n" << out;
      EXPECT_EQ(status_mask(out, "SigIgn").value_or(~0ull) & ~reserved_by_the_c_library(), 0u) << out;
      EXPECT_EQ(status_mask(out, "SigBlk").value_or(~0ull) & ~reserved_by_the_c_library(), 0u) << out;
      continue;
    }
    // Signals by number: as the program itself sees them, in the numbering
    // of its own architecture (under an emulator /proc shows the host's).
    const finished f = run({.argv = {SIGNAL_STATE_PROBE_PATH}, .input = c.input, .ignored_signals = c.ignored});
    const std::string& out = f.end.out;
    ASSERT_EQ(f.end.exit_status, 0) << f.end.describe() << "\n" << out;
    std::vector<int> want = c.ignored;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(signals_listed(out, "ignored:"), want) << out;
    EXPECT_EQ(signals_listed(out, "blocked:"), std::vector<int>{}) << out;
  }
}

TEST(spawn, a_program_leads_a_session_of_its_own_with_a_terminal_only_when_given_one) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  const test_support::pseudo_terminal terminal;
  struct stat terminal_device {};
  ASSERT_EQ(::fstat(terminal.slave(), &terminal_device), 0);
  const auto terminal_number = static_cast<long long>(terminal_device.st_rdev);
  const struct {
    const char* why;
    decltype(launch_options::input) input;
    bool leads_session;
    long long tty;
  } cases[] = {
      {"without a terminal: no controlling terminal", test_support::input_text{}, true, 0},
      {"on a terminal: the controlling one", test_support::input_terminal{&terminal}, true, terminal_number},
      {"as a job: the stand-in leads, the program is the foreground group",
       test_support::input_terminal{&terminal, "", true}, false, terminal_number},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const finished f = run({.argv = {"/bin/cat", "/proc/self/stat"}, .input = c.input});
    const std::string& out = f.end.out;
    ASSERT_EQ(f.end.exit_status, 0) << f.end.describe();
    const std::vector<long long> fields = stat_fields(out);
    ASSERT_GE(fields.size(), 5u) << out;
    const long long pgrp = fields[1];
    const long long session = fields[2];
    const long long tty = fields[3];
    const long long foreground = fields[4];
    EXPECT_EQ(pgrp, f.pid) << "the program leads its process group";
    EXPECT_EQ(session == f.pid, c.leads_session) << out;
    EXPECT_NE(session, ::getsid(0)) << "not the test's session";
    EXPECT_EQ(tty, c.tty) << out;
    if (c.tty != 0) {
      EXPECT_EQ(foreground, f.pid) << "the program is the terminal's foreground group";
    }
  }
}

TEST(spawn, limits_and_the_working_directory_are_the_ones_asked_for) {
  test_support::temporary_directory dir;
  struct rlimit file_size {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &file_size), 0);
  const finished f = run({.argv = {"/bin/sh", "-c", "cat /proc/self/limits; pwd"},
                          .working_directory = dir.path(),
                          .limits = {{RLIMIT_FSIZE, 1024}, {RLIMIT_CORE, 0, 0}}});
  const std::string& out = f.end.out;
  ASSERT_EQ(f.end.exit_status, 0) << f.end.describe();
  const std::string hard = file_size.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(file_size.rlim_max);
  EXPECT_EQ(limit_of(out, "Max file size"), "1024 " + hard) << "the soft limit set, the hard one kept";
  EXPECT_EQ(limit_of(out, "Max core file size"), "0 0");
  // The last line: the directory pwd shows.
  std::string directory_line = std::filesystem::canonical(dir.path()).string();
  directory_line += '\n';
  EXPECT_TRUE(out.ends_with(directory_line)) << out;
}

TEST(spawn, as_nobody_a_read_only_file_is_really_unwritable) {
  if (const std::string& why = test_support::why_no_other_user(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  test_support::temporary_directory dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  test_support::write_file(dir.file("read-only"), "kept\n");
  ASSERT_EQ(::chmod(dir.file("read-only").c_str(), 0444), 0);
  launch_options options{
      .argv = {"/bin/sh", "-c", "id -u; echo more >> read-only"}, .working_directory = dir.path(), .as_nobody = true};
  const run_result as_nobody = test_support::run_program(options);
  EXPECT_NE(as_nobody.exit_status, 0) << "nobody could append to a read-only file";
  EXPECT_EQ(as_nobody.out.substr(0, as_nobody.out.find('\n')), "65534") << as_nobody.out;
  EXPECT_EQ(test_support::read_file(dir.file("read-only")), "kept\n");

  options.as_nobody = false;
  options.argv = {"/bin/sh", "-c", "echo more >> read-only"};
  const run_result as_root = test_support::run_program(options);
  EXPECT_EQ(as_root.exit_status, 0) << "root writes a read-only file: why the option is there";
}

TEST(spawn, the_test_survives_a_program_that_stops_reading) {
  // SIGPIPE at its default in the test: a write to a pipe whose reader has
  // gone would end the test process, were it not held back.
  const disposition_for_a_while pipe_default(SIGPIPE, SIG_DFL);
  const std::string a_lot(1 << 20, 'x');  // far more than a pipe holds
  const run_result ended = test_support::run_program({.argv = {"/bin/true"}, .input = test_support::input_text{a_lot}});
  EXPECT_EQ(ended.exit_status, 0);

  process p = spawn({.argv = {"/bin/true"}, .input = test_support::input_pipe{}});
  ASSERT_TRUE(p.wait_for_exit(5s));
  EXPECT_FALSE(p.write_input(a_lot)) << "the program is gone: the write fails";
}

TEST(spawn, a_program_past_its_time_limit_is_killed) {
  const auto started = std::chrono::steady_clock::now();
  const run_result r = test_support::run_program({.argv = {"/bin/sleep", "30"}, .time_limit = 200ms});
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// A start that fails: the program, the directory, and how it was started.
struct failed_start {
  std::string path;
  std::string directory;
  std::vector<int> ignored;  // one ignored signal takes the other way of starting
  std::string want;
  const char* why;
};

void expect_start_failures(const std::vector<failed_start>& cases) {
  for (const failed_start& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      spawn({.argv = {c.path}, .working_directory = c.directory, .ignored_signals = c.ignored});
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.want);
    }
  }
}

const std::string missing = std::strerror(ENOENT);

TEST(spawn, a_program_that_cannot_start_is_reported_with_its_reason) {
  expect_start_failures({
      {"/no/such/program", "", {SIGHUP}, "cannot start /no/such/program: exec: " + missing, "no such program, forked"},
      {"/bin/true",
       "/no/such/directory",
       {SIGHUP},
       "cannot start /bin/true in /no/such/directory: working directory: " + missing,
       "no such directory, forked"},
  });
}

TEST(spawn, a_program_that_posix_spawn_cannot_start_is_reported_with_its_reason) {
  if (test_support::runs_under_emulator) {
    GTEST_SKIP() << "under a user-mode emulator posix_spawn's child does not share the parent's memory, so a "
                    "failed exec shows only as the child's exit status 127";
  }
  expect_start_failures({
      {"/no/such/program", "", {}, "cannot start /no/such/program: " + missing, "no such program"},
      {"/bin/true",
       "/no/such/directory",
       {},
       "cannot start /bin/true in /no/such/directory: " + missing,
       "no such directory"},
  });
}

}  // namespace
