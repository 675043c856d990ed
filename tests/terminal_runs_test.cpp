// Both programs on a real pseudo-terminal: the screen cleared at the start,
// each key wait waiting for a fresh key although answers are still unread,
// and the terminal back in its own mode whatever ends the run.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <termios.h>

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
using test_support::calculator_transcript::operands;

constexpr auto soon = 10s;
// How long a key wait must go on waiting when no key was pressed.
constexpr auto quiet = 300ms;

// Waits until the program is in its key wait, then checks that it stays
// there without a key.
void expect_key_wait(pty_session& session) {
  ASSERT_TRUE(session.wait_for([&] { return in_key_wait_mode(session.terminal_mode()); }, soon))
      << "no key wait; transcript: " << session.transcript();
  ASSERT_FALSE(session.wait_for([&] { return !in_key_wait_mode(session.terminal_mode()); }, quiet))
      << "the wait ended without a key";
}

// Presses a key and waits until the key wait is over.
void press_key(pty_session& session) {
  session.write("k");
  ASSERT_TRUE(session.wait_for([&] { return !in_key_wait_mode(session.terminal_mode()); }, soon));
}

TEST(terminal_runs, the_calculator_waits_for_a_fresh_key_after_its_results) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  pty_session session({.argv = {COMPLEXCALC_PATH}});
  session.write(operands + "2.5\n");
  ASSERT_TRUE(session.read_until("Difference (minus) rezult (INT) e and f ", soon)) << session.transcript();
  expect_key_wait(session);  // the unread ".5" and line end are not the key
  press_key(session);
  const run_result end = session.wait_for_exit(soon);
  EXPECT_EQ(end.exit_status, 0) << end.describe();
  EXPECT_TRUE(mode_as_before(session));
}

TEST(terminal_runs, a_signal_during_the_calculator_key_wait_restores_the_terminal) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    pty_session session({.argv = {COMPLEXCALC_PATH}});
    session.write(operands + "1\n");
    expect_key_wait(session);
    session.send_signal(sig);
    const run_result end = session.wait_for_exit(soon);
    EXPECT_EQ(end.signal, sig) << end.describe();
    EXPECT_TRUE(mode_as_before(session));
  }
}

TEST(terminal_runs, the_register_clears_the_screen_and_waits_three_times) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  test_support::temporary_directory dir;
  test_support::write_file(dir.file("inform.dat"), "");
  pty_session session({.argv = {PERSONREG_PATH}, .working_directory = dir.path()});
  ASSERT_TRUE(session.read_until("\x1b[H\x1b[2J\r\n Input person information: ", soon)) << session.transcript();
  EXPECT_EQ(session.transcript().rfind("\x1b[H\x1b[2J", 0), 0u) << "the clearing comes first";
  session.write("Ann Lee\n30\n1 2 1990\nn\n");
  ASSERT_TRUE(session.read_until("1     Ann Lee", soon)) << session.transcript();
  expect_key_wait(session);
  EXPECT_EQ(session.transcript().find("input number of couut object"), std::string::npos)
      << "the pick waits for the key after the listing";
  press_key(session);
  ASSERT_TRUE(session.read_until("input number of couut object ", soon));
  session.write("1\n");
  expect_key_wait(session);
  press_key(session);
  ASSERT_TRUE(session.read_until("\r\n Input FROM Day ", soon)) << session.transcript();
  session.write("1 1 1900 31 12 2000\n");
  ASSERT_TRUE(session.read_until("1990 \r\n", soon)) << session.transcript();
  expect_key_wait(session);
  press_key(session);
  const run_result end = session.wait_for_exit(soon);
  EXPECT_EQ(end.exit_status, 0) << end.describe();
  EXPECT_TRUE(mode_as_before(session));
}

TEST(terminal_runs, a_key_wait_takes_one_keystroke_and_leaves_what_follows) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  test_support::temporary_directory dir;
  test_support::write_file(dir.file("inform.dat"), "");
  pty_session session({.argv = {PERSONREG_PATH}, .working_directory = dir.path()});
  session.write("Ann\n30\n1 2 1990\ny\nBob\n41\n15 6 1985\nn\n");
  ASSERT_TRUE(session.read_until("2     Bob", soon)) << session.transcript();
  expect_key_wait(session);
  // An arrow key is one keystroke of three bytes: none of them is the answer
  // to the pick (a failed read would show record 1 instead of 2).
  session.write("\x1b[A");
  ASSERT_TRUE(session.read_until("input number of couut object ", soon));
  session.write("2\n");
  ASSERT_TRUE(session.read_until("2\r\nBob", soon)) << session.transcript();
  expect_key_wait(session);
  // The key and the range typed in one go: the key ends the wait, the range
  // is read after it.
  session.write("k1 1 1900 31 12 2000\n");
  ASSERT_TRUE(session.read_until("\r\n Input TO Year Ann", soon)) << session.transcript();
  expect_key_wait(session);
  session.write("\xc3\xa9");  // a character of two bytes is one key too
  const run_result end = session.wait_for_exit(soon);
  EXPECT_EQ(end.exit_status, 0) << end.describe();
  EXPECT_TRUE(mode_as_before(session));
}

TEST(terminal_runs, the_register_key_waits_ignore_answers_still_unread) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  test_support::temporary_directory dir;
  test_support::write_file(dir.file("inform.dat"), "");
  pty_session session({.argv = {PERSONREG_PATH}, .working_directory = dir.path()});
  // "n x": the n ends the loop, the blank is discarded, "x" and the line end
  // stay unread in standard input through the first key wait.
  session.write("Ann\n30\n1 2 1990\nn x\n");
  ASSERT_TRUE(session.read_until("1     Ann", soon)) << session.transcript();
  expect_key_wait(session);
  // From here on each key ends one wait and the next begins at once (every
  // read fails without waiting), so the output tells that the key was taken.
  session.write("k");
  // The pick meets the x: no number, so n / 2 = 0, no record; the buffer's
  // person is shown and every later read fails at once.
  ASSERT_TRUE(session.read_until("input number of couut object Ann", soon)) << session.transcript();
  expect_key_wait(session);
  session.write("k");
  ASSERT_TRUE(session.read_until("\r\n Input TO Year ", soon)) << session.transcript();
  expect_key_wait(session);
  session.write("k");
  const run_result end = session.wait_for_exit(soon);
  EXPECT_EQ(end.exit_status, 0) << end.describe();
  EXPECT_TRUE(mode_as_before(session));
}

TEST(terminal_runs, the_register_open_error_waits_for_a_key_then_ends_with_status_1) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  test_support::temporary_directory dir;
  pty_session session({.argv = {PERSONREG_PATH}, .working_directory = dir.path()});
  ASSERT_TRUE(session.read_until("\x1b[H\x1b[2JOpening file ERROR!!!!!", soon)) << session.transcript();
  expect_key_wait(session);
  press_key(session);
  const run_result end = session.wait_for_exit(soon);
  EXPECT_EQ(end.exit_status, 1) << end.describe();
  EXPECT_TRUE(mode_as_before(session));
  EXPECT_FALSE(test_support::file_exists(dir.file("inform.dat")));
}

}  // namespace

namespace {

// Standard error on the terminal of standard output: a report that follows
// an open prompt starts on a line of its own; a report after a finished line
// adds no empty line.
TEST(terminal_runs, a_report_after_an_open_prompt_starts_on_a_line_of_its_own) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  {
    SCOPED_TRACE("the calculator's input ends at the menu's open prompt");
    pty_session session({.argv = {COMPLEXCALC_PATH}});
    session.write(operands + "\x04");
    ASSERT_TRUE(session.read_until("the input ended before an operation was chosen", soon)) << session.transcript();
    EXPECT_NE(session.transcript().find("CHOISE!!! \r\ncomplexcalc: the input ended"), std::string::npos)
        << session.transcript();
    EXPECT_EQ(session.wait_for_exit(soon).exit_status, 1);
  }
  {
    SCOPED_TRACE("the register finds no data file right after the cleared screen");
    test_support::temporary_directory dir;
    pty_session session({.argv = {PERSONREG_PATH}, .working_directory = dir.path()});
    ASSERT_TRUE(session.read_until("personreg-file create)", soon)) << session.transcript();
    EXPECT_NE(session.transcript().find("Opening file ERROR!!!!!\r\npersonreg: cannot open inform.dat"),
              std::string::npos)
        << session.transcript();
    EXPECT_EQ(session.press_key_until_exit("k", soon).exit_status, 1);
  }
}

}  // namespace
