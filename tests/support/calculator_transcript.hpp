#pragma once
// The calculator's standard output as the tests expect it, piece by piece:
// the prompt block of each complex number, the echo of the six operands, the
// menu and the three results; and the answers a user types.
//
// Header-only and free of the console library, so that a test built over
// another console library (the software extended type's) uses it too.

#include <string>

namespace test_support::calculator_transcript {

// The prompts of one complex number: two parts read after them.
inline const std::string block =
    "\n Input Complex Digit in Algebraic form "
    "\n Such as: Real_part(+-)j Imaginary_part. For example: 4-j*8 "
    "\n Input Real Part"
    "\n Input Imaginary Part ";

// The prompts of the block as a terminal test waits for them, and the menu's
// last line.
inline const std::string real_part_prompt = "Input Real Part";
inline const std::string imaginary_part_prompt = "Input Imaginary Part ";
inline const std::string choice_prompt = "I'm WAITING FOR YOUT CHOISE!!! ";

inline const std::string menu =
    "\n Menu:"
    "\n 1.  Type 1 to add a and b (LONG),c and d (FLOAT),e and f (INT) "
    "\n 2.  Type 2 to minus a and b (LONG),c and d (FLOAT),e and f (INT)"
    "\n 3.  Type 3 to multiple a and b (LONG),c and d (FLOAT),e and f (INT)"
    "\n " +
    choice_prompt;

// A complex number as print shows it, "4j-8" for 4 - 8j.
inline std::string number(const std::string& parts) { return "\n Algebraical complex number\n " + parts; }

// Everything up to the first menu, for six operands as print shows them.
inline std::string prologue(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                            const std::string& e, const std::string& f) {
  return "\n Input complex numbers in different digit TYPES"
         "\n Input complex numbers a and b in LONG type" +
         block + block + "\n Input complex numbers c and d in FLOAT type" + block + block +
         "\n Input complex numbers e and f in INT type" + block + block + "\n Inputed complex numbers" +
         "\n LONG type" + number(a) + number(b) + "\n FLOAT type" + number(c) + number(d) + "\n INT type" + number(e) +
         number(f);
}

inline std::string adding(const std::string& l, const std::string& f, const std::string& i) {
  return "\n Adding rezults\n For LONG_type complex numbers a and b " + number(l) +
         "\n For FLOAT_type complex numbers c and d " + number(f) + "\n For INT_type complex numbers e and f" +
         number(i);
}

inline std::string subtracting(const std::string& l, const std::string& f, const std::string& i) {
  return "\n Difference (minus) rezult (LONG) a and b " + number(l) + "\n Difference (minus) rezult (FLOAT) c and d " +
         number(f) + "\n Difference (minus) rezult (INT) e and f " + number(i);
}

inline std::string multiplying(const std::string& l, const std::string& f, const std::string& i) {
  return "\n Multiple Rezult \n For a and b (LONG) " + number(l) + "\n For c and d (FLOAT) " + number(f) +
         "\n For e and f (INT) " + number(i);
}

// Six operands a user types, two parts each, and their echo.
inline const std::string operands = "1 2\n3 5\n2.5 -0.5\n1 1\n1 2\n2 -7\n";
inline const std::string echoed = prologue("1j2", "3j5", "2.5j-0.5", "1j1", "1j2", "2j-7");
// The three results of those operands.
inline const std::string added = adding("4j7", "3.5j0.5", "3j-5");
inline const std::string subtracted = subtracting("-2j-3", "1.5j-1.5", "-1j9");
inline const std::string multiplied = multiplying("5j8", "3j2", "14j0");

}  // namespace test_support::calculator_transcript
