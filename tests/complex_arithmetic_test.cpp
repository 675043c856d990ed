// The complex number: its printed form, its prompting constructor and its
// three operators in each element type.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "complexcalc/complex.hpp"
#include "tests/support/calculator_transcript.hpp"

namespace {

using complexcalc::complex;
using test_support::calculator_transcript::block;
using i16 = std::int16_t;
using i32 = std::int32_t;

// Gives what print writes as a string, for any element type.
template <class T>
std::string printed(const complex<T>& z) {
  std::string text;
  {
    // The writer holds text back until it is flushed or goes. The inner block ends it before text
    // is returned; otherwise the result could lack its last part.
    console::text_writer out(text);
    z.print(out);
  }
  return text;
}

// Stricter than ==, which takes 0 and -0 for equal and a NaN for unequal to itself. It also allows
// no rounding tolerance: a result one step away in the last place fails.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The j is followed by a minus sign or by nothing, never by a plus. A negative zero prints as a
// plain 0, so the printed form alone cannot tell the two zeros apart.
TEST(complex_number, print_writes_the_caption_then_real_j_imaginary) {
  EXPECT_EQ(printed(complex<i32>(4, -8)), "\n Algebraical complex number\n 4j-8");
  EXPECT_EQ(printed(complex<i32>(4, 8)), "\n Algebraical complex number\n 4j8");
  EXPECT_EQ(printed(complex<i16>(0, 0)), "\n Algebraical complex number\n 0j0");
  EXPECT_EQ(printed(complex<i16>(-3, 5)), "\n Algebraical complex number\n -3j5");
  EXPECT_EQ(printed(complex<float>(2.5f, -0.5f)), "\n Algebraical complex number\n 2.5j-0.5");
  EXPECT_EQ(printed(complex<float>(-0.0f, 0.0f)), "\n Algebraical complex number\n 0j0");
}

TEST(complex_number, prompting_constructor_writes_its_block_and_reads_two_parts) {
  std::string screen;
  console::text_writer out(screen);
  // The leading 0 announces an octal number and 8 is no octal digit, so the first read stops after
  // the 0. The next read starts at the 8 and needs no separator before it.
  console::text_reader in(" 08\n", &out);
  const complex<i32> z(in, out);
  out.flush();
  EXPECT_EQ(screen, block);
  EXPECT_EQ(z.Real, 0) << "08 reads as 0";
  EXPECT_EQ(z.Virtual, 8) << "and leaves the 8 for the imaginary part";
}

TEST(complex_number, a_part_whose_read_failed_holds_zero) {
  std::string screen;
  console::text_writer out(screen);
  // The x makes the first number's imaginary part fail, and the failure lasts: the 9 behind it is
  // never read, and both parts of the second number become 0 as well.
  console::text_reader in("7 x 9", &out);
  const complex<i16> first(in, out);
  const complex<float> second(in, out);
  EXPECT_EQ(first.Real, 7);
  EXPECT_EQ(first.Virtual, 0);
  EXPECT_TRUE(same_bits(second.Real, 0.0f));
  EXPECT_TRUE(same_bits(second.Virtual, 0.0f));
  // The prompts may still be in the writer; they must be flushed before screen is compared.
  out.flush();
  EXPECT_EQ(screen, block + block) << "both prompt blocks are written in full after the failure";
}

// One operation with its operands and expected result, all in the element type, so that each table
// is held to the range and rounding of its own type.
template <class T>
struct op_case {
  T left_re, left_im;
  char op;
  T right_re, right_im;
  T want_re, want_im;
  const char* why;
};

// Builds both operands from a row and applies its operator. Any character other than + and -
// multiplies, so a mistyped operator in a table would not be reported as such.
template <class T>
complex<T> apply(const op_case<T>& c) {
  const complex<T> left(c.left_re, c.left_im);
  const complex<T> right(c.right_re, c.right_im);
  switch (c.op) {
    case '+':
      return left + right;
    case '-':
      return left - right;
    default:
      return left * right;
  }
}

// What 2147483647 + 1 wraps to, and the one value whose division by -1 leaves the 32-bit range.
constexpr i32 i32_min = std::numeric_limits<i32>::min();

// A product is made in polar form, with modulus and argument cut to whole numbers first. For (1,
// 2) times itself the modulus is 2 (root of 5, 2.236) and the argument 1 (atan 2, 1.107). That
// gives modulus 4 and angle 2; 4 cos 2 = -1.66 and 4 sin 2 = 3.64 are cut to -1 and 3. The exact
// product would be (-3, 4).
const op_case<i32> long_cases[] = {
    {2147483647, 0, '+', 1, 0, i32_min, 0, "the sum wraps around at 32 bits"},
    {5, 1, '-', 2, 3, 3, -2, "difference is left minus right"},
    {1, 2, '-', 3, 5, -2, -3, "difference in both parts"},
    {1, 1, '*', 1, 1, 1, 0, "moduli 1 (root of 2 truncated), arguments 0"},
    {1, 2, '*', 1, 2, -1, 3, "moduli 2, arguments 1: 4 cos 2, 4 sin 2"},
    {3, 5, '*', 3, 5, 25, 0, "quotient 5/3 truncates to 1, arguments 0"},
    {2, -7, '*', 1, 1, 3, -5, "left argument -1: 7 cos(-1), 7 sin(-1)"},
    {-1, 0, '*', 1, 0, 1, 0, "no quadrant correction: (-1, 0) acts as (1, 0)"},
    {65536, 0, '*', 1, 0, 0, 0, "65536 squares to 0 in 32 bits"},
    {46340, 1, '*', 46340, 1, 2147395600, 0, "the largest moduli"},
    {0, 5, '*', 1, 0, 2, 4, "a zero real part: argument atan(+inf) truncated, 1"},
    {0, -5, '*', 1, 0, 2, -4, "a zero real part, negative imaginary: argument -1"},
    {0, 0, '*', 3, 4, 0, 0, "zero: modulus 0, argument 0"},
    {-1, i32_min, '*', 1, 0, 0, 0, "the quotient INT32_MIN / -1 wraps; its sum of squares is 1"},
};

// The same rules at 16 bits, with the edges moved: 181 squared plus 1 is 32762 and still fits. In
// the last row -32768 squared is 2^30, which wraps to 0, so the 1 from the real part is the whole
// sum and the modulus is 1.
const op_case<i16> int_cases[] = {
    {32767, 0, '+', 1, 0, -32768, 0, "the sum wraps around at 16 bits"},
    {-32768, 0, '-', 1, 0, 32767, 0, "the difference wraps around"},
    {5, 1, '-', 2, 3, 3, -2, "difference is left minus right"},
    {1, 1, '*', 1, 1, 1, 0, "moduli 1, arguments 0"},
    {1, 2, '*', 1, 2, -1, 3, "moduli 2, arguments 1"},
    {3, 5, '*', 3, 5, 25, 0, "quotient truncates to 1"},
    {2, -7, '*', 1, 1, 3, -5, "left argument -1"},
    {-1, 0, '*', 1, 0, 1, 0, "no quadrant correction"},
    {256, 0, '*', 1, 0, 0, 0, "256 squares to 0 in 16 bits"},
    {181, 1, '*', 181, 1, 32761, 0, "the largest moduli"},
    {0, 5, '*', 1, 0, 2, 4, "a zero real part gives argument 1"},
    {-1, -32768, '*', 1, 0, 0, 0, "the quotient -32768 / -1 wraps to -32768: argument -1, modulus 1"},
};

TEST(complex_arithmetic, long_operators_wrap_at_32_bits) {
  for (const auto& c : long_cases) {
    SCOPED_TRACE(c.why);
    const complex<i32> got = apply(c);
    EXPECT_EQ(got.Real, c.want_re);
    EXPECT_EQ(got.Virtual, c.want_im);
  }
}

TEST(complex_arithmetic, int_operators_wrap_at_16_bits) {
  for (const auto& c : int_cases) {
    SCOPED_TRACE(c.why);
    const complex<i16> got = apply(c);
    EXPECT_EQ(got.Real, c.want_re);
    EXPECT_EQ(got.Virtual, c.want_im);
  }
}

// Here modulus and argument are rounded to float, not cut. For (1, 1) squared, the argument pi/4
// doubled as a float lies slightly above pi/2, so the cosine is about -4.37e-8 and the real part
// is not exactly 0. In the last row float squares would give infinity for 1e40 and 0 for 1e-50,
// and infinity times 0 is NaN; the wider sums give 1e20 * 1e-25 = 1e-5.
const op_case<float> float_cases[] = {
    {16777216.0f, 0, '+', 1, 0, 16777216.0f, 0, "the exact sum is a tie: to the even float"},
    {5, 1, '-', 2, 3, 3, -2, "difference is left minus right"},
    {1, 1, '*', 1, 1, -8.74227766e-08f, 1.99999988f, "moduli rounded to float, argument sum past pi/2"},
    {1, 2, '*', 1, 2, -3.00000048f, 3.99999976f, "(1, 2) squared"},
    {3, 5, '*', 3, 5, -15.9999962f, 29.9999981f, "(3, 5) squared"},
    {2, -7, '*', 1, 1, 8.99999905f, -4.99999952f, "a negative argument"},
    {-1, 0, '*', 1, 0, 1, 0, "no quadrant correction"},
    {0, 0, '*', 0, 0, 0, 0, "0 over 0 gives argument 0, not NaN"},
    {0, 5, '*', 1, 0, -2.18556949e-07f, 5, "a zero real part: atan(+inf) is pi/2 as a float"},
    {-0.0f, 5, '*', 1, 0, -2.18556949e-07f, -5, "a negative zero divides as one: -inf"},
    {1e20f, 1e-28f, '*', 1e-25f, 0, 1.00000007e-05f, 0,
     "squares past the float range both ways (1e40, 1e-56, 1e-50): the sums of squares are extended "
     "(printed 1e-05j0; made in float they give NaN)"},
};

TEST(complex_arithmetic, float_operators_round_where_the_element_type_does) {
  for (const auto& c : float_cases) {
    SCOPED_TRACE(c.why);
    const complex<float> got = apply(c);
    // Compared bit for bit, because the expected values pin down where each rounding happens; a
    // step made in another precision can show only in the last bits.
    EXPECT_TRUE(same_bits(got.Real, c.want_re)) << "want " << c.want_re << " got " << got.Real;
    EXPECT_TRUE(same_bits(got.Virtual, c.want_im)) << "want " << c.want_im << " got " << got.Virtual;
  }
}

TEST(complex_arithmetic, float_results_beyond_the_range_are_infinite) {
  const float big = std::numeric_limits<float>::max();
  // Both signs overflow in one sum: the real part towards plus infinity, the imaginary part
  // towards minus infinity.
  const complex<float> sum = complex<float>(big, -big) + complex<float>(big, -big);
  EXPECT_TRUE(std::isinf(sum.Real) && sum.Real > 0);
  EXPECT_TRUE(std::isinf(sum.Virtual) && sum.Virtual < 0);
  const complex<float> product = complex<float>(big, 0) * complex<float>(2, 0);
  EXPECT_TRUE(std::isinf(product.Real));
  EXPECT_EQ(printed(sum), "\n Algebraical complex number\n infj-inf");
}

// Only a negative wrapped sum denies the modulus. A sum that wraps to zero or above passes,
// however far the true value lies outside the range.
TEST(complex_arithmetic, operands_whose_sum_of_squares_wraps_negative_have_no_modulus) {
  struct {
    i32 re, im;
    bool want;
    const char* why;
  } const long_rows[] = {
      {46340, 0, true, "46340 squared still fits"},
      {46341, 0, false, "46341 squared passes the top of 32 bits"},
      {65536, 0, true, "65536 squared wraps to 0"},
      {-46341, 0, false, "the sign makes no difference"},
  };
  // 46341 squared is 2147488281, which wraps to -2147479015; 65536 squared is exactly 2^32 and
  // wraps to 0, so the larger operand has a modulus again.
  for (const auto& r : long_rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(complex<i32>(r.re, r.im).has_modulus(), r.want);
  }
  struct {
    i16 re, im;
    bool want;
    const char* why;
  } const int_rows[] = {
      {181, 0, true, "181 squared is 32761"},
      {182, 0, false, "182 squared is 33124, negative in 16 bits"},
      {255, 0, false, "the last one of the negative run"},
      {256, 0, true, "256 squared wraps to 0"},
      {181, 1, true, "32762"},
      {128, 128, false, "each square fits, their sum 32768 does not"},
  };
  // 255 squared is 65025, which wraps to -511, and 256 squared is 65536, which wraps to 0. For
  // (128, 128) it is the sum, 16384 + 16384, that becomes -32768, so the check must be made after
  // the addition.
  for (const auto& r : int_rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(complex<i16>(r.re, r.im).has_modulus(), r.want);
  }
  // Each square is 1e60, far past the float range, but floating-point sums do not wrap and cannot
  // turn negative.
  EXPECT_TRUE(complex<float>(1e30f, 1e30f).has_modulus());
}

// The bytes of an object, to compare before and after bit for bit (a
// negative zero or a NaN included).
template <class T>
std::string bytes_of(const T& value) {
  // The length is given, so the zero bytes within small integers do not end the string early.
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Each operator on operands that are not const, and on one object as both
// operands: an operator that wrote to an operand (through a cast, or a
// parameter that lost its const) shows in the bytes it changed.
template <class T>
void expect_operators_leave_operands(T left_re, T left_im, T right_re, T right_im) {
  using binary = complex<T> (*)(complex<T>&, complex<T>&);
  // The lambdas take references that are not const, so an operator that accepts and changes such
  // operands still compiles here and is caught by the byte check.
  const struct {
    const char* name;
    binary apply;
  } operators[] = {
      {"+", [](complex<T>& a, complex<T>& b) { return a + b; }},
      {"-", [](complex<T>& a, complex<T>& b) { return a - b; }},
      {"*", [](complex<T>& a, complex<T>& b) { return a * b; }},
  };
  for (const auto& o : operators) {
    // New operands for each operator: a change made by one must not be blamed on the next.
    complex<T> left(left_re, left_im);
    complex<T> right(right_re, right_im);
    const std::string left_before = bytes_of(left);
    const std::string right_before = bytes_of(right);
    (void)o.apply(left, right);
    EXPECT_EQ(bytes_of(left), left_before) << "the left operand of " << o.name << " changed";
    EXPECT_EQ(bytes_of(right), right_before) << "the right operand of " << o.name << " changed";
    // Built from the left operand's values, so left_before serves as its earlier state too.
    complex<T> both(left_re, left_im);
    (void)o.apply(both, both);
    EXPECT_EQ(bytes_of(both), left_before) << "the one operand of " << o.name << " on both sides changed";
  }
}

TEST(complex_arithmetic, operators_leave_their_operands_unchanged) {
  {
    SCOPED_TRACE("int");
    expect_operators_leave_operands<i16>(3, 5, 2, -7);
  }
  {
    SCOPED_TRACE("long");
    expect_operators_leave_operands<i32>(4000, -3, -20, 30000);
  }
  {
    SCOPED_TRACE("float, a negative zero and a NaN, which compare equal or unequal to anything");
    // With == an unchanged NaN would look changed, and a -0 turned into 0 would look unchanged;
    // comparing bytes judges both correctly.
    expect_operators_leave_operands<float>(-0.0f, std::numeric_limits<float>::quiet_NaN(), -0.0f, -0.5f);
  }
}

}  // namespace
