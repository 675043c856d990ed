// Whole runs of the calculator dialogue: in the same process on fixed input,
// and as the complexcalc program detached from any terminal.

#include <gtest/gtest.h>

#include <string>

#include "complexcalc/calculator_dialogue.hpp"
#include "tests/support/dialogue_run.hpp"
#include "tests/support/run_program.hpp"

namespace {

const std::string block =
    "\n Input Complex Digit in Algebraic form "
    "\n Such as: Real_part(+-)j Imaginary_part. For example: 4-j*8 "
    "\n Input Real Part"
    "\n Input Imaginary Part ";

const std::string menu =
    "\n Menu:"
    "\n 1.  Type 1 to add a and b (LONG),c and d (FLOAT),e and f (INT) "
    "\n 2.  Type 2 to minus a and b (LONG),c and d (FLOAT),e and f (INT)"
    "\n 3.  Type 3 to multiple a and b (LONG),c and d (FLOAT),e and f (INT)"
    "\n I'm WAITING FOR YOUT CHOISE!!! ";

std::string number(const std::string& parts) { return "\n Algebraical complex number\n " + parts; }

// Everything up to the first menu, for six operands as print shows them.
std::string prologue(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                     const std::string& e, const std::string& f) {
  return "\n Input complex numbers in different digit TYPES"
         "\n Input complex numbers a and b in LONG type" +
         block + block + "\n Input complex numbers c and d in FLOAT type" + block + block +
         "\n Input complex numbers e and f in INT type" + block + block + "\n Inputed complex numbers" +
         "\n LONG type" + number(a) + number(b) + "\n FLOAT type" + number(c) + number(d) + "\n INT type" +
         number(e) + number(f);
}

std::string adding(const std::string& l, const std::string& f, const std::string& i) {
  return "\n Adding rezults\n For LONG_type complex numbers a and b " + number(l) +
         "\n For FLOAT_type complex numbers c and d " + number(f) + "\n For INT_type complex numbers e and f" +
         number(i);
}

std::string subtracting(const std::string& l, const std::string& f, const std::string& i) {
  return "\n Difference (minus) rezult (LONG) a and b " + number(l) +
         "\n Difference (minus) rezult (FLOAT) c and d " + number(f) +
         "\n Difference (minus) rezult (INT) e and f " + number(i);
}

std::string multiplying(const std::string& l, const std::string& f, const std::string& i) {
  return "\n Multiple Rezult \n For a and b (LONG) " + number(l) + "\n For c and d (FLOAT) " + number(f) +
         "\n For e and f (INT) " + number(i);
}

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) {
    all += text;
  }
  return all;
}

const std::string operands = "1 2\n3 5\n2.5 -0.5\n1 1\n1 2\n2 -7\n";
const std::string echoed = prologue("1j2", "3j5", "2.5j-0.5", "1j1", "1j2", "2j-7");
const std::string no_value = "no value: a sum of squares is out of range";

test_support::dialogue_run run_in_process(const std::string& input) {
  return test_support::run_dialogue(input, calc::run_calculator);
}

struct transcript_case {
  std::string input;
  std::string want;
  int status;
  const char* why;
};

TEST(calculator_dialogue, whole_runs_write_exactly_the_expected_transcript) {
  const transcript_case cases[] = {
      {operands + "1\n", echoed + menu + adding("4j7", "3.5j0.5", "3j-5"), 0, "addition"},
      {operands + "2\n", echoed + menu + subtracting("-2j-3", "1.5j-1.5", "-1j9"), 0, "subtraction"},
      {operands + "3\n", echoed + menu + multiplying("5j8", "3j2", "14j0"), 0,
       "multiplication in polar form"},
      {operands + "0\n4\n-1\n2\n", echoed + repeat(menu, 4) + subtracting("-2j-3", "1.5j-1.5", "-1j9"), 0,
       "0, 4 and -1 bring the menu back without a message"},
      {operands + "\n\n\n1\n", echoed + menu + adding("4j7", "3.5j0.5", "3j-5"), 0,
       "empty lines at the menu are no answer"},
      {operands + "2.5\n", echoed + menu + subtracting("-2j-3", "1.5j-1.5", "-1j9"), 0,
       "2.5 chooses the subtraction"},
      {operands + "65537\n", echoed + menu + adding("4j7", "3.5j0.5", "3j-5"), 0,
       "65537 is 1 in 16 bits"},
      {operands + "65540\n03\n", echoed + repeat(menu, 2) + multiplying("5j8", "3j2", "14j0"),
       0, "65540 is 4: the menu again; 03 is octal 3"},
      {operands + "010\n0x2\n", echoed + repeat(menu, 2) + subtracting("-2j-3", "1.5j-1.5", "-1j9"), 0,
       "010 is octal 8: the menu again; 0x2 is 2"},
      {operands + "x\n+\n3\n", echoed + repeat(menu, 3) + multiplying("5j8", "3j2", "14j0"),
       0, "a letter and a lone sign cost their line and bring the menu back"},
      {operands + "2 junk\n", echoed + menu + subtracting("-2j-3", "1.5j-1.5", "-1j9"), 0,
       "the rest of the menu line stays unread"},
      {"7 abc\n2\n", prologue("7j0", "0j0", "0j0", "0j0", "0j0", "0j0") + repeat(menu, 2) +
                         subtracting("7j0", "0j0", "0j0"),
       0, "a failed operand: all prompts, parts 0, then the line is discarded at the menu"},
      {operands, echoed + menu, 1, "the input ends at the menu"},
      {"1 2\n3", prologue("1j2", "3j0", "0j0", "0j0", "0j0", "0j0") + menu, 1,
       "the input ends at an operand prompt"},
      {"", prologue("0j0", "0j0", "0j0", "0j0", "0j0", "0j0") + menu, 1, "no input at all"},
      {"46341 0\n1 0\n1 0\n1 0\n182 0\n1 0\n3\n",
       prologue("46341j0", "1j0", "1j0", "1j0", "182j0", "1j0") + menu + multiplying(no_value, "1j0", no_value),
       0, "operands whose sum of squares wraps negative give no product"},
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
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.services.waits, c.status == 0 ? 1 : 0) << "one key wait after the results";
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err, "complexcalc: the input ended before an operation was chosen\n");
    }
  }
}

TEST(calculator_dialogue, the_program_runs_detached_from_any_terminal) {
  const test_support::run_result addition = test_support::run_program(COMPLEXCALC_PATH, operands + "1\n");
  EXPECT_FALSE(addition.timed_out) << "the key wait returns at once without a terminal";
  EXPECT_EQ(addition.out, echoed + menu + adding("4j7", "3.5j0.5", "3j-5"));
  EXPECT_EQ(addition.err, "");
  EXPECT_EQ(addition.exit_status, 0);

  const test_support::run_result ended = test_support::run_program(COMPLEXCALC_PATH, operands);
  EXPECT_EQ(ended.out, echoed + menu) << "pending output is written on the status-1 end";
  EXPECT_EQ(ended.err, "complexcalc: the input ended before an operation was chosen\n");
  EXPECT_EQ(ended.exit_status, 1);
}

TEST(calculator_dialogue, broken_input_ends_the_run_in_bounded_time) {
  const std::string inputs[] = {
      std::string(100000, 'x'),
      std::string(5000, '-') + "\n",
      "1e99999999 -1e-99999999 0x 0X 08 09 .e5 --1 ++ 1e 1e+\n",
      std::string("\0\0\0\n", 4),
      repeat("9", 50000),
  };
  for (const std::string& input : inputs) {
    const test_support::dialogue_run run = run_in_process(input);
    EXPECT_EQ(run.status, 1) << "every such input ends before an operation is chosen";
  }
}

}  // namespace
