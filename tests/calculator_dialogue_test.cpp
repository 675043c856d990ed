// Whole runs of the calculator dialogue: in the same process on fixed input,
// and as the complexcalc program detached from any terminal.

#include <gtest/gtest.h>

#include <string>

#include "complexcalc/calculator_dialogue.hpp"
#include "tests/support/calculator_transcript.hpp"
#include "tests/support/dialogue_run.hpp"
#include "tests/support/spawn.hpp"

namespace {

using namespace test_support::calculator_transcript;

// Joins the text to itself end to end, without a separator; zero times gives an empty string. It
// serves both for menus shown again and for very long input.
std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) {
    all += text;
  }
  return all;
}

// Stands in the transcript where a product would, for a pair with an operand that has no modulus.
const std::string no_value = "no value: a sum of squares is out of range";
const std::string input_ended = "complexcalc: the input ended before an operation was chosen\n";

// Runs the dialogue without a new process, so that its key waits can be counted as well as its
// output and status.
test_support::dialogue_run run_in_process(const std::string& input) {
  return test_support::run_dialogue(input, complexcalc::run_calculator);
}

// What a run that chose an operation leaves besides its transcript: status
// 0, nothing on standard error, one key wait after the results.
void expect_a_chosen_operation(const test_support::dialogue_run& run) {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.services.waits, 1) << "one key wait after the results";
}

// The answers at the menu after the six operands: the menu shown as often as
// the answers bring it back, then the result chosen.
struct menu_case {
  std::string answers;
  // One more than the answers that chose nothing: 0, 4 and -1 before a 2 make four menus. Empty
  // lines do not add to it, so three of them before a 1 still leave one menu.
  int menus;
  std::string result;
  const char* why;
};

TEST(calculator_dialogue, each_menu_answer_chooses_its_operation_or_brings_the_menu_back) {
  // Answers are cut to 16 bits before they choose: 65537 - 65536 = 1 adds, while 65540 - 65536 = 4
  // is no operation and shows the menu again.
  const menu_case cases[] = {
      {"1\n", 1, added, "addition"},
      {"2\n", 1, subtracted, "subtraction"},
      {"3\n", 1, multiplied, "multiplication in polar form"},
      {"0\n4\n-1\n2\n", 4, subtracted, "0, 4 and -1 bring the menu back without a message"},
      {"\n\n\n1\n", 1, added, "empty lines at the menu are no answer"},
      {"2.5\n", 1, subtracted, "2.5 chooses the subtraction"},
      {"65537\n", 1, added, "65537 is 1 in 16 bits"},
      {"65540\n03\n", 2, multiplied, "65540 is 4: the menu again; 03 is octal 3"},
      {"010\n0x2\n", 2, subtracted, "010 is octal 8: the menu again; 0x2 is 2"},
      {"x\n+\n3\n", 3, multiplied, "a letter and a lone sign cost their line and bring the menu back"},
      {"2 junk\n", 1, subtracted, "the rest of the menu line stays unread"},
  };
  for (const menu_case& c : cases) {
    SCOPED_TRACE(c.why);
    const test_support::dialogue_run run = run_in_process(operands + c.answers);
    // The whole output is compared, so a stray message or one menu too many fails the row.
    EXPECT_EQ(run.out, echoed + repeat(menu, c.menus) + c.result);
    expect_a_chosen_operation(run);
  }
}

// A whole input with its whole output. The status also selects the other checks: 0 means an
// operation was chosen, 1 that the input ended first.
struct transcript_case {
  std::string input;
  std::string want;
  int status;
  const char* why;
};

TEST(calculator_dialogue, whole_runs_write_exactly_the_expected_transcript) {
  // In the first row 7 is read, then abc fails and every later part is 0 without reading on. The
  // first menu meets abc too and drops that line; the second reads the 2. In the wrapping row
  // 46341 squared is 2147488281, past 2147483647, and 182 squared is 33124, past 32767, so the
  // first and third pairs have no product while the middle one still has.
  const transcript_case cases[] = {
      {"7 abc\n2\n",
       prologue("7j0", "0j0", "0j0", "0j0", "0j0", "0j0") + repeat(menu, 2) + subtracting("7j0", "0j0", "0j0"), 0,
       "a failed operand: all prompts, parts 0, then the line is discarded at the menu"},
      {operands, echoed + menu, 1, "the input ends at the menu"},
      {"1 2\n3", prologue("1j2", "3j0", "0j0", "0j0", "0j0", "0j0") + menu, 1, "the input ends at an operand prompt"},
      {"", prologue("0j0", "0j0", "0j0", "0j0", "0j0", "0j0") + menu, 1, "no input at all"},
      {"46341 0\n1 0\n1 0\n1 0\n182 0\n1 0\n3\n",
       prologue("46341j0", "1j0", "1j0", "1j0", "182j0", "1j0") + menu + multiplying(no_value, "1j0", no_value), 0,
       "operands whose sum of squares wraps negative give no product"},
      {"-1 0\n1 0\n-1 0\n1 0\n-1 0\n1 0\n3\n",
       prologue("-1j0", "1j0", "-1j0", "1j0", "-1j0", "1j0") + menu + multiplying("1j0", "1j0", "1j0"), 0,
       "no quadrant correction in any type"},
      {"0 5\n0 0\n0 -5\n-0 0\n0 0\n0 7\n3\n",
       prologue("0j5", "0j0", "0j-5", "0j0", "0j0", "0j7") + menu + multiplying("0j0", "0j0", "0j0"), 0,
       "zero real parts and zero operands"},
  };
  for (const transcript_case& c : cases) {
    SCOPED_TRACE(c.why);
    const test_support::dialogue_run run = run_in_process(c.input);
    EXPECT_EQ(run.out, c.want);
    if (c.status == 0) {
      expect_a_chosen_operation(run);
    } else {
      EXPECT_EQ(run.status, c.status);
      // The wait is there to keep results on the screen, so a run without results must end without
      // it.
      EXPECT_EQ(run.services.waits, 0) << "no key wait when no operation was chosen";
      EXPECT_EQ(run.err, input_ended);
    }
  }
}

// Runs the built program as a process of its own, which also shows that buffered output reaches
// the pipe before exit, on both ways out.
TEST(calculator_dialogue, the_program_runs_detached_from_any_terminal) {
  const test_support::run_result addition =
      test_support::run_program({.argv = {COMPLEXCALC_PATH}, .input = test_support::input_text{operands + "1\n"}});
  EXPECT_FALSE(addition.timed_out) << "the key wait returns at once without a terminal";
  EXPECT_EQ(addition.out, echoed + menu + added);
  EXPECT_EQ(addition.err, "");
  EXPECT_EQ(addition.exit_status, 0);

  const test_support::run_result ended =
      test_support::run_program({.argv = {COMPLEXCALC_PATH}, .input = test_support::input_text{operands}});
  EXPECT_EQ(ended.out, echoed + menu) << "pending output is written on the status-1 end";
  EXPECT_EQ(ended.err, input_ended);
  EXPECT_EQ(ended.exit_status, 1);
}

TEST(calculator_dialogue, broken_input_ends_the_run_in_bounded_time) {
  // None of these holds a usable answer for the menu. The string of null bytes is given its
  // length, 4, because without it the constructor would stop at the first null and make an empty
  // input.
  const std::string inputs[] = {
      std::string(100000, 'x'),
      std::string(5000, '-') + "\n",
      "1e99999999 -1e-99999999 0x 0X 08 09 .e5 --1 ++ 1e 1e+\n",
      std::string("\0\0\0\n", 4),
      repeat("9", 50000),
  };
  for (const std::string& input : inputs) {
    // Returns only once the dialogue has ended, so a run that reaches the status check did not
    // loop on its input.
    const test_support::dialogue_run run = run_in_process(input);
    EXPECT_EQ(run.status, 1) << "every such input ends before an operation is chosen";
  }
}

}  // namespace
