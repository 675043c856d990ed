// Both programs on a pseudo-terminal, under the faults a terminal user can
// cause: an ending signal at each of the register's key waits, and the end
// of input (Ctrl-D) at each prompt of either program. Whatever happens, the
// terminal is left in the mode it had before the program started.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <vector>

#include "tests/support/calculator_transcript.hpp"
#include "tests/support/files.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/support/terminal_mode_checks.hpp"
#include "tests/support/terminal_modes.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::in_key_wait_mode;
using test_support::mode_as_before;
using test_support::pty_session;
using test_support::run_result;
namespace calculator = test_support::calculator_transcript;

constexpr auto soon = 10s;

constexpr const char* end_of_input = "\x04";  // Ctrl-D at the start of a line

// One step of a dialogue on the terminal: wait for a prompt and type an
// answer, or wait for a key wait and press a key.
struct step {
  std::string prompt;  // empty: a key wait
  std::string answer;
};

// The register's whole run on an empty file, one person typed.
const std::vector<step> register_run = {
    {"Input FIO: ", "Ann Lee\n"},
    {" Input age: ", "30\n"},
    {"Input Birgh (Day-Month-Year):  ", "1 2 1990\n"},
    {"Continue input y/n ", "n\n"},
    {"", ""},  // after the listing
    {"input number of couut object ", "1\n"},
    {"", ""},  // after the pick
    {"Input FROM Day ", "1\n"},
    {"Input FROM Month ", "1\n"},
    {"Input FROM Year ", "1900\n"},
    {"Input TO Day ", "31\n"},
    {"Input TO Month ", "12\n"},
    {"Input TO Year ", "2000\n"},
    {"", ""},  // the end
};

// The calculator's prompts up to the menu.
std::vector<step> calculator_run() {
  std::vector<step> steps;
  for (int k = 0; k < 6; ++k) {
    steps.push_back({calculator::real_part_prompt, std::to_string(k + 1) + "\n"});
    steps.push_back({calculator::imaginary_part_prompt, std::to_string(-k) + "\n"});
  }
  steps.push_back({calculator::choice_prompt, "1\n"});
  return steps;
}

// Plays `s` on the session: the prompt is awaited, then the answer typed;
// a key wait is awaited, then a key pressed.
void play(pty_session& session, const step& s) {
  if (s.prompt.empty()) {
    ASSERT_TRUE(session.wait_for([&] { return in_key_wait_mode(session.terminal_mode()); }, soon))
        << "no key wait; transcript: " << session.transcript();
    session.write("k");
    ASSERT_TRUE(session.wait_for([&] { return !in_key_wait_mode(session.terminal_mode()); }, soon));
    return;
  }
  ASSERT_TRUE(session.read_until(s.prompt, soon))
      << "no prompt " << s.prompt << "; transcript: " << session.transcript();
  session.write(s.answer);
}

std::size_t key_waits_before(const std::vector<step>& steps, std::size_t end) {
  std::size_t waits = 0;
  for (std::size_t k = 0; k < end; ++k) {
    if (steps[k].prompt.empty()) {
      ++waits;
    }
  }
  return waits;
}

TEST(terminal_faults, an_ending_signal_at_each_register_key_wait_restores_the_terminal) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  std::vector<std::size_t> waits;
  for (std::size_t k = 0; k < register_run.size(); ++k) {
    if (register_run[k].prompt.empty()) {
      waits.push_back(k);
    }
  }
  for (const std::size_t wait : waits) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE("key wait " + std::to_string(key_waits_before(register_run, wait) + 1) + ", " + strsignal(sig));
      test_support::temporary_directory dir;
      test_support::write_file(dir.file("inform.dat"), "");
      pty_session session({.argv = {PERSONREG_PATH}, .working_directory = dir.path()});
      for (std::size_t k = 0; k < wait; ++k) {
        ASSERT_NO_FATAL_FAILURE(play(session, register_run[k]));
      }
      ASSERT_TRUE(session.wait_for([&] { return in_key_wait_mode(session.terminal_mode()); }, soon))
          << session.transcript();
      session.send_signal(sig);
      const run_result end = session.wait_for_exit(soon);
      EXPECT_EQ(end.signal, sig) << end.describe();
      EXPECT_TRUE(mode_as_before(session));
      EXPECT_EQ(test_support::read_file(dir.file("inform.dat")).size(), 48u) << "the person typed is saved";
    }
  }
}

TEST(terminal_faults, an_ending_signal_at_the_open_error_key_wait_restores_the_terminal) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    test_support::temporary_directory dir;  // no inform.dat
    pty_session session({.argv = {PERSONREG_PATH}, .working_directory = dir.path()});
    ASSERT_TRUE(session.read_until("Opening file ERROR!!!!!", soon)) << session.transcript();
    ASSERT_TRUE(session.wait_for([&] { return in_key_wait_mode(session.terminal_mode()); }, soon));
    session.send_signal(sig);
    const run_result end = session.wait_for_exit(soon);
    EXPECT_EQ(end.signal, sig) << end.describe();
    EXPECT_TRUE(mode_as_before(session));
    EXPECT_FALSE(test_support::file_exists(dir.file("inform.dat")));
  }
}

TEST(terminal_faults, the_end_of_input_at_each_register_prompt_ends_the_run_cleanly) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  for (std::size_t at = 0; at < register_run.size(); ++at) {
    if (register_run[at].prompt.empty()) {
      continue;
    }
    SCOPED_TRACE("end of input at " + register_run[at].prompt);
    test_support::temporary_directory dir;
    test_support::write_file(dir.file("inform.dat"), "");
    pty_session session({.argv = {PERSONREG_PATH}, .working_directory = dir.path()});
    for (std::size_t k = 0; k < at; ++k) {
      ASSERT_NO_FATAL_FAILURE(play(session, register_run[k]));
    }
    ASSERT_TRUE(session.read_until(register_run[at].prompt, soon)) << session.transcript();
    session.write(end_of_input);
    // Every later read fails at once; the key waits still wait for keys.
    const run_result end = session.press_key_until_exit("k", soon);
    // After its name, the input ends inside a person: status 1, as the
    // calculator's end of input.
    const bool inside_a_person = at == 1 || at == 2;
    EXPECT_EQ(end.exit_status, inside_a_person ? 1 : 0) << end.describe();
    EXPECT_TRUE(mode_as_before(session));
    // The person is saved once all five of its reads succeeded.
    const std::size_t saved = at > 2 ? 48 : 0;
    EXPECT_EQ(test_support::read_file(dir.file("inform.dat")).size(), saved);
  }
}

TEST(terminal_faults, the_end_of_input_at_each_calculator_prompt_ends_the_run_cleanly) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  const std::vector<step> steps = calculator_run();
  for (std::size_t at = 0; at < steps.size(); ++at) {
    SCOPED_TRACE("end of input at prompt " + std::to_string(at + 1) + ", " + steps[at].prompt);
    pty_session session({.argv = {COMPLEXCALC_PATH}});
    for (std::size_t k = 0; k < at; ++k) {
      ASSERT_NO_FATAL_FAILURE(play(session, steps[k]));
    }
    ASSERT_TRUE(session.read_until(steps[at].prompt, soon)) << session.transcript();
    session.write(end_of_input);
    // The input ended before an operation was chosen: status 1, no key wait.
    const run_result end = session.wait_for_exit(soon);
    EXPECT_TRUE(end.exit_status == 1) << end.describe();
    EXPECT_TRUE(mode_as_before(session));
  }
}

}  // namespace

namespace {

// The key wait's terminal cannot be opened: no descriptor is left for it.
// The limit is lowered once the program runs (as `prlimit --pid` does; at
// its start the dynamic loader needs a descriptor of its own): 3 leaves only
// the standard ones, 4 leaves the register one for its data file, which it
// holds at some of its waits. Each wait that cannot be made says so on
// standard error and the run goes on as after a key, with its status
// unchanged; the waits that can be made are made. Under a sanitizer preset
// it runs the programs' copies built without the sanitizer, whose runtime
// would need descriptors of its own.
TEST(terminal_faults, a_key_wait_whose_terminal_cannot_be_opened_says_why_and_the_run_goes_on) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  const std::string calculator_line = "complexcalc: cannot open /dev/tty to wait for a key: Too many open files";
  const std::string register_line = "personreg: cannot open /dev/tty to wait for a key: Too many open files";
  const struct {
    const char* name;
    const char* path;
    std::vector<step> steps;
    rlim_t descriptors;
    const std::string& line;
  } cases[] = {
      {"the calculator, 3 descriptors", DESCRIPTOR_LIMIT_COMPLEXCALC_PATH, calculator_run(), 3, calculator_line},
      {"the register, 4 descriptors", DESCRIPTOR_LIMIT_PERSONREG_PATH, register_run, 4, register_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::temporary_directory dir;
    test_support::write_file(dir.file("inform.dat"), "");
    pty_session session({.argv = {c.path}, .working_directory = dir.path()});
    std::size_t waits_made = 0;
    std::size_t waits = 0;
    std::vector<step> steps = c.steps;
    if (!steps.back().prompt.empty()) {
      steps.push_back({"", ""});  // the end
    }
    bool lowered = false;
    for (const step& s : steps) {
      if (!s.prompt.empty()) {
        ASSERT_NO_FATAL_FAILURE(play(session, s));
        if (!lowered) {
          const struct rlimit limit { c.descriptors, c.descriptors };
          ASSERT_EQ(::prlimit(session.pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
          lowered = true;
        }
        continue;
      }
      // A wait: made (the key-wait mode) or reported (one more line).
      ++waits;
      const auto reported = [&] {
        std::size_t lines = 0;
        for (std::size_t at = session.transcript().find(c.line); at != std::string::npos;
             at = session.transcript().find(c.line, at + 1)) {
          ++lines;
        }
        return lines;
      };
      ASSERT_TRUE(session.wait_for(
          [&] { return in_key_wait_mode(session.terminal_mode()) || reported() + waits_made == waits; }, soon))
          << "wait " << waits << ": neither made nor reported; transcript: " << session.transcript();
      if (reported() + waits_made < waits) {
        ++waits_made;
        session.write("k");
        ASSERT_TRUE(session.wait_for([&] { return !in_key_wait_mode(session.terminal_mode()); }, soon));
      }
    }
    const run_result end = session.wait_for_exit(soon);
    EXPECT_EQ(end.exit_status, 0) << end.describe() << "\ntranscript: " << session.transcript();
    EXPECT_LT(waits_made, waits) << "every wait was made: the limit left a descriptor for the terminal";
    EXPECT_TRUE(mode_as_before(session));
    std::cout << c.name << ": " << waits_made << " of " << waits << " waits made, the others reported\n";
  }
}

}  // namespace
