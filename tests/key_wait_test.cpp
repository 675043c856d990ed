// Waiting for a key press on the terminal: run through the probe program,
// which writes "waiting", waits for a key and writes "done", on a
// pseudo-terminal and without a controlling terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/support/calculator_transcript.hpp"
#include "tests/support/fault_plan.hpp"
#include "tests/support/files.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/support/run_conditions.hpp"
#include "tests/support/spawn.hpp"
#include "tests/support/terminal_mode_checks.hpp"
#include "tests/support/terminal_modes.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::describe_mode;
using test_support::in_key_wait_mode;
using test_support::input_terminal;
using test_support::mode_as_before;
using test_support::pty_session;
using test_support::run_result;
using test_support::same_mode;

const std::string probe = KEY_WAIT_PROBE_PATH;

// Generous bounds for things that do happen; every wait returns as soon as
// they do.
constexpr auto soon = 5s;
// How long the probe must keep waiting when nothing may end the wait.
constexpr auto quiet = 300ms;

// Starts the probe and returns once it is waiting in the key-wait mode.
void start_waiting(pty_session& session) {
  ASSERT_TRUE(session.read_until("waiting", soon)) << "transcript: " << session.transcript();
  ASSERT_TRUE(session.wait_for([&] { return in_key_wait_mode(session.terminal_mode()); }, soon))
      << "mode: " << describe_mode(session.terminal_mode()) << "\ntranscript: " << session.transcript();
}

void expect_clean_exit(pty_session& session, const run_result& got) {
  EXPECT_TRUE(got.exit_status == 0 && !got.timed_out) << "want: exit status 0\n got: " << got.describe();
  EXPECT_TRUE(session.read_until("done", soon)) << "transcript: " << session.transcript();
}

// Runs the probe in a new session without a controlling terminal, with
// `stdin_fd` as standard input and standard output on a pipe.
run_result run_without_terminal(int stdin_fd) {
  return test_support::run_program(
      {.argv = {probe}, .input = test_support::input_descriptor{stdin_fd}, .time_limit = soon});
}

TEST(key_wait, returns_at_once_without_controlling_terminal) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  // Standard input a terminal that is not the controlling one: the wait must
  // neither take its key from it nor touch its mode.
  const test_support::pseudo_terminal terminal;
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal.slave(), &before), 0);
  struct termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // keep the type-ahead off the master's output
  ASSERT_EQ(::tcsetattr(terminal.slave(), TCSANOW, &raw), 0);
  ASSERT_EQ(::write(terminal.master(), "abc\n", 4), 4);

  const test_support::unique_fd dev_null = test_support::open_file("/dev/null", O_RDONLY);
  const struct {
    const char* name;
    int fd;
  } cases[] = {{"stdin /dev/null", dev_null.get()},
               {"stdin a terminal that is not the controlling one", terminal.slave()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const run_result run = run_without_terminal(c.fd);
    EXPECT_FALSE(run.timed_out) << "the probe still ran after " << soon.count() << " s";
    EXPECT_EQ(run.out, "waiting\ndone\n");
    EXPECT_EQ(run.exit_status, 0) << "signal " << run.signal;
  }

  termios after{};
  ASSERT_EQ(::tcgetattr(terminal.slave(), &after), 0);
  EXPECT_TRUE(same_mode(after, raw)) << "want: " << describe_mode(raw) << "\n got: " << describe_mode(after);
  // Nothing written to the terminal, nothing read from it.
  struct pollfd p = {terminal.master(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the terminal was written to";
  ::fcntl(terminal.slave(), F_SETFL, O_NONBLOCK);
  char unread[8] = {};
  EXPECT_EQ(::read(terminal.slave(), unread, sizeof unread), 4);
  EXPECT_STREQ(unread, "abc\n");
}

TEST(key_wait, waits_for_a_key_then_restores_the_mode) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  pty_session session({.argv = {probe}});
  ASSERT_NO_FATAL_FAILURE(start_waiting(session));
  EXPECT_FALSE(session.read_until("done", quiet)) << "returned before any key";
  session.write("k");
  expect_clean_exit(session, session.wait_for_exit(soon));
  EXPECT_TRUE(mode_as_before(session));
  // The key is not echoed.
  const std::string& t = session.transcript();
  const std::size_t from = t.find("waiting");
  EXPECT_EQ(t.find('k', from), std::string::npos) << "transcript: " << t;
}

TEST(key_wait, terminal_is_in_key_wait_mode_during_the_wait) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  pty_session session({.argv = {probe}});
  ASSERT_NO_FATAL_FAILURE(start_waiting(session));
  const termios during = session.terminal_mode();
  termios want = session.initial_mode();
  want.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  want.c_cc[VMIN] = 1;
  want.c_cc[VTIME] = 0;
  // Only these change; ISIG in particular stays on.
  EXPECT_TRUE(same_mode(during, want)) << "want: " << describe_mode(want) << "\n got: " << describe_mode(during);
  session.write("k");
  expect_clean_exit(session, session.wait_for_exit(soon));
}

TEST(key_wait, reads_the_key_from_the_terminal_not_standard_input) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  pty_session session({.argv = {"/bin/sh", "-c", "exec \"$0\" </dev/null", probe}});
  ASSERT_NO_FATAL_FAILURE(start_waiting(session));
  EXPECT_FALSE(session.read_until("done", quiet)) << "took the end of standard input for a key";
  session.write("k");
  expect_clean_exit(session, session.wait_for_exit(soon));
}

TEST(key_wait, keys_typed_before_the_wait_are_discarded) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  const struct {
    const char* name;
    const char* typed;
  } cases[] = {{"a whole line", "abc\n"}, {"an unfinished line", "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty_session session({.argv = {probe}, .input = input_terminal{.type_ahead = c.typed}});
    ASSERT_NO_FATAL_FAILURE(start_waiting(session));
    EXPECT_FALSE(session.read_until("done", quiet)) << "took the type-ahead for the key";
    expect_clean_exit(session, session.press_key_until_exit("k", soon));
    EXPECT_TRUE(mode_as_before(session));
  }
}

// Every catchable signal whose default action ends the process, as
// `timeout -s`, `kill` and scripts send them, and the terminal's keys.
TEST(key_wait, ending_signal_restores_the_mode_then_ends_the_program) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  struct signal_case {
    std::string name;
    int sent;           // sent with kill(), or 0
    const char* typed;  // typed on the terminal, or empty
    int want;
  };
  std::vector<signal_case> cases = {
      {"SIGINT", SIGINT, "", SIGINT},      {"SIGTERM", SIGTERM, "", SIGTERM},       {"SIGHUP", SIGHUP, "", SIGHUP},
      {"SIGQUIT", SIGQUIT, "", SIGQUIT},   {"SIGALRM", SIGALRM, "", SIGALRM},       {"SIGUSR1", SIGUSR1, "", SIGUSR1},
      {"SIGUSR2", SIGUSR2, "", SIGUSR2},   {"SIGPIPE", SIGPIPE, "", SIGPIPE},       {"SIGXCPU", SIGXCPU, "", SIGXCPU},
      {"SIGXFSZ", SIGXFSZ, "", SIGXFSZ},   {"SIGVTALRM", SIGVTALRM, "", SIGVTALRM}, {"SIGPROF", SIGPROF, "", SIGPROF},
      {"SIGIO", SIGIO, "", SIGIO},         {"SIGSYS", SIGSYS, "", SIGSYS},
#ifdef SIGPWR
      {"SIGPWR", SIGPWR, "", SIGPWR},
#endif
      {"Ctrl-C typed", 0, "\x03", SIGINT}, {"Ctrl-\\ typed", 0, "\x1c", SIGQUIT},
  };
  // A user-mode emulator keeps the highest real-time signal of the machine
  // for itself and cannot pass on the program's own SIGRTMAX: that row runs
  // natively alone.
  std::vector<int> real_time = {SIGRTMIN, SIGRTMIN + 1};
  if (!test_support::runs_under_emulator) {
    real_time.push_back(SIGRTMAX);
  }
  for (const int sig : real_time) {
    cases.push_back({"real-time signal " + std::to_string(sig), sig, "", sig});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty_session session({.argv = {probe}});
    ASSERT_NO_FATAL_FAILURE(start_waiting(session));
    if (c.sent != 0) {
      session.send_signal(c.sent);
    } else {
      session.write(c.typed);
    }
    const run_result got = session.wait_for_exit(soon);
    EXPECT_TRUE(got.signal == c.want && !got.timed_out)
        << "want: signal " << c.want << " (" << ::strsignal(c.want) << ")\n got: " << got.describe();
    EXPECT_TRUE(mode_as_before(session));
  }
}

// SIGXFSZ stands for the programs' own: they ignore it before any wait.
TEST(key_wait, ignored_signal_stays_ignored_during_the_wait) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  const struct {
    const char* trapped;
    int sig;
  } cases[] = {{"INT", SIGINT}, {"USR1", SIGUSR1}, {"XFSZ", SIGXFSZ}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trapped);
    const std::string script = std::string("trap '' ") + c.trapped + "; exec \"$0\"";
    pty_session session({.argv = {"/bin/sh", "-c", script, probe}});
    ASSERT_NO_FATAL_FAILURE(start_waiting(session));
    session.send_signal(c.sig);
    EXPECT_FALSE(session.read_until("done", quiet));
    EXPECT_TRUE(in_key_wait_mode(session.terminal_mode())) << "mode: " << describe_mode(session.terminal_mode());
    session.write("k");
    expect_clean_exit(session, session.wait_for_exit(soon));
    EXPECT_TRUE(mode_as_before(session));
  }
}

// The signal mask of one of the lines of /proc/PID/status ("SigIgn",
// "SigCgt"): bit sig - 1 for each signal. 0 when it cannot be read.
unsigned long long signal_mask_of(pid_t pid, const std::string& field) {
  const std::string status = test_support::read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find(field + ":");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
}

bool in_mask(unsigned long long mask, int sig) { return ((mask >> (sig - 1)) & 1u) != 0; }

// The dispositions during the wait, as the kernel shows them: a signal
// ignored when the program started is still ignored and has no handler;
// one at its default has the guard's.
TEST(key_wait, a_signal_ignored_at_the_start_gets_no_handler_during_the_wait) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  if (!test_support::file_exists("/proc/self/status")) {
    GTEST_SKIP() << "no /proc/PID/status to read the dispositions from";
  }
  if (test_support::runs_under_emulator) {
    GTEST_SKIP() << "under an emulator /proc/PID/status shows the emulator's dispositions, which catch every signal";
  }
  const struct {
    const char* trapped;
    int ignored;
    int guarded;  // a signal at its default in the same run
  } cases[] = {{"INT", SIGINT, SIGTERM}, {"USR1", SIGUSR1, SIGUSR2}, {"TERM", SIGTERM, SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trapped);
    const std::string script = std::string("trap '' ") + c.trapped + "; exec \"$0\"";
    pty_session session({.argv = {"/bin/sh", "-c", script, probe}});
    ASSERT_NO_FATAL_FAILURE(start_waiting(session));
    const unsigned long long ignored = signal_mask_of(session.pid(), "SigIgn");
    const unsigned long long caught = signal_mask_of(session.pid(), "SigCgt");
    EXPECT_TRUE(in_mask(ignored, c.ignored)) << "not ignored during the wait";
    EXPECT_FALSE(in_mask(caught, c.ignored)) << "a handler for a signal ignored at the start";
    EXPECT_TRUE(in_mask(caught, c.guarded)) << "no handler for a signal at its default: the wait is unguarded";
    session.write("k");
    expect_clean_exit(session, session.wait_for_exit(soon));
  }
}

TEST(key_wait, stop_restores_the_mode_and_continue_resumes_the_wait) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  const struct {
    const char* name;
    const char* typed;  // empty: SIGTSTP sent with kill()
  } cases[] = {{"SIGTSTP", ""}, {"Ctrl-Z typed", "\x1a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty_session session({.argv = {probe}, .input = input_terminal{.as_job = true}});
    ASSERT_NO_FATAL_FAILURE(start_waiting(session));
    if (*c.typed == '\0') {
      session.send_signal(SIGTSTP);
    } else {
      session.write(c.typed);
    }
    ASSERT_TRUE(session.wait_for([&] { return session.is_stopped(); }, soon)) << "the probe did not stop";
    EXPECT_TRUE(mode_as_before(session));

    session.send_signal(SIGCONT);
    EXPECT_TRUE(session.wait_for([&] { return in_key_wait_mode(session.terminal_mode()); }, soon))
        << "mode after continuing: " << describe_mode(session.terminal_mode());
    EXPECT_FALSE(session.is_stopped());
    EXPECT_FALSE(session.read_until("done", quiet)) << "the wait ended with the stop";
    session.write("k");
    expect_clean_exit(session, session.wait_for_exit(soon));
    EXPECT_TRUE(mode_as_before(session));
  }
}

// A stop and a continue in one wait, then another signal in the same wait:
// the handlers are still there, and it too finds the mode put back.
TEST(key_wait, after_a_stop_and_a_continue_a_second_signal_still_restores_the_mode) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  const struct {
    const char* why;
    const char* typed;  // empty: `sent` with kill()
    int sent;
    bool stops;  // else it ends the probe by `sent`
  } cases[] = {
      {"Ctrl-Z typed again", "\x1a", SIGTSTP, true},
      {"Ctrl-C typed", "\x03", SIGINT, false},
      {"SIGTERM sent", "", SIGTERM, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    pty_session session({.argv = {probe}, .input = input_terminal{.as_job = true}});
    ASSERT_NO_FATAL_FAILURE(start_waiting(session));
    session.write("\x1a");
    ASSERT_TRUE(session.wait_for([&] { return session.is_stopped(); }, soon)) << "the probe did not stop";
    session.send_signal(SIGCONT);
    ASSERT_TRUE(session.wait_for([&] { return in_key_wait_mode(session.terminal_mode()); }, soon))
        << "mode after continuing: " << describe_mode(session.terminal_mode());

    if (*c.typed != '\0') {
      session.write(c.typed);
    } else {
      session.send_signal(c.sent);
    }
    if (c.stops) {
      ASSERT_TRUE(session.wait_for([&] { return session.is_stopped(); }, soon)) << "the probe did not stop again";
      EXPECT_TRUE(mode_as_before(session));
      session.send_signal(SIGCONT);
      EXPECT_TRUE(session.wait_for([&] { return in_key_wait_mode(session.terminal_mode()); }, soon));
      session.write("k");
      expect_clean_exit(session, session.wait_for_exit(soon));
    } else {
      const run_result got = session.wait_for_exit(soon);
      EXPECT_TRUE(got.signal == c.sent && !got.timed_out) << "got: " << got.describe();
    }
    EXPECT_TRUE(mode_as_before(session));
  }
}

TEST(key_wait, stop_the_kernel_discards_leaves_the_wait_in_key_wait_mode) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  // A session leader's process group is orphaned: the kernel does not stop it
  // on SIGTSTP. The handler's restore must not outlast the signal.
  pty_session session({.argv = {probe}});
  ASSERT_NO_FATAL_FAILURE(start_waiting(session));
  session.send_signal(SIGTSTP);
  EXPECT_FALSE(session.read_until("done", quiet)) << "the wait ended with the stop";
  EXPECT_FALSE(session.is_stopped());
  EXPECT_TRUE(in_key_wait_mode(session.terminal_mode())) << "mode: " << describe_mode(session.terminal_mode());
  session.write("k");
  expect_clean_exit(session, session.wait_for_exit(soon));
  EXPECT_TRUE(mode_as_before(session));
}

// The open of the terminal failed through the fault seam of the calculator's
// test-only build, in a run without a terminal: a reason other than having
// no terminal gives its line, each time, and leaves the status as it was;
// "no terminal" and its kin stay silent.
TEST(key_wait, a_terminal_that_cannot_be_opened_is_reported_unless_there_is_none) {
  namespace transcript = test_support::calculator_transcript;
  const auto run = [](const std::string& plan, const std::string& record) {
    return test_support::run_program(
        {.argv = {"/usr/bin/env", std::string(test_support::plan_variable) + "=" + plan,
                  std::string(test_support::record_variable) + "=" + record, FAULT_SEAM_COMPLEXCALC_PATH},
         .input = test_support::input_text{transcript::operands + "1\n"}});
  };
  const test_support::temporary_directory dir;
  const run_result clean = run("", dir.file("clean"));
  ASSERT_EQ(clean.exit_status, 0) << clean.describe();
  std::size_t open_of_the_terminal = 0;
  const std::vector<test_support::recorded_call> calls = test_support::read_call_record(dir.file("clean"));
  for (std::size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].path == "/dev/tty") {
      open_of_the_terminal = k + 1;
    }
  }
  ASSERT_NE(open_of_the_terminal, 0u) << "no open of /dev/tty recorded";

  const struct {
    int error;
    bool reported;
  } cases[] = {{EMFILE, true}, {ENFILE, true},  {ENOMEM, true},  {EACCES, true},
               {ENXIO, false}, {ENOENT, false}, {ENODEV, false}, {EIO, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    const run_result r = run(test_support::fail_call(open_of_the_terminal, c.error), dir.file("failed"));
    EXPECT_EQ(r.exit_status, 0) << r.describe();
    EXPECT_EQ(r.out, clean.out);
    EXPECT_EQ(r.err,
              c.reported
                  ? "complexcalc: cannot open /dev/tty to wait for a key: " + std::string(std::strerror(c.error)) + "\n"
                  : "");
  }
}

}  // namespace
