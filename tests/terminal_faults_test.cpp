// Both programs on a pseudo-terminal, under the faults a terminal user can
// cause: an ending signal at each of the register's key waits, and the end
// of input (Ctrl-D) at each prompt of either program. Whatever happens, the
// terminal is left in the mode it had before the program started.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <termios.h>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/calculator_transcript.hpp"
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
  ASSERT_TRUE(session.read_until(s.prompt, soon)) << "no prompt " << s.prompt << "; transcript: "
                                                  << session.transcript();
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
      SCOPED_TRACE("key wait " + std::to_string(key_waits_before(register_run, wait) + 1) + ", " +
                   strsignal(sig));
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
