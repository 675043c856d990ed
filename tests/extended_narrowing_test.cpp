// The narrowings out of the calculator's extended type at the top of the
// float and double ranges: a value halfway between the largest finite value
// and the next power of two is a tie, and ties go to the even neighbour,
// which is the infinity. Run over the hardware type where there is one and
// again, in software_extended_tables_test, over the software type.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "complexcalc/complex.hpp"
#include "numeric/extended.hpp"
#include "numeric/extended_narrowing.hpp"

namespace {

using numeric::extended;

constexpr float float_max = std::numeric_limits<float>::max();
constexpr double double_max = std::numeric_limits<double>::max();
constexpr float float_inf = std::numeric_limits<float>::infinity();
constexpr double double_inf = std::numeric_limits<double>::infinity();

// Half a unit in the last place of the largest finite value, and one unit in
// the last place of an extended value of that size.
const extended float_half_unit(0x1p103);          // float's last place at 2^127 is 2^104
const extended double_half_unit(0x1p970);         // double's last place at 2^1023 is 2^971
const extended extended_unit_at_2_127(0x1p64);    // 2^(127 - 63)
const extended extended_unit_at_2_1023(0x1p960);  // 2^(1023 - 63)

extended negated(const extended& x) { return x * extended(std::int32_t{-1}); }
extended below(const extended& x, const extended& unit) { return x + negated(unit); }

struct float_row {
  extended value;
  float want;
  const char* why;
};

struct double_row {
  extended value;
  double want;
  const char* why;
};

TEST(extended_narrowing, the_halfway_point_past_the_largest_value_rounds_to_infinity) {
  const extended float_edge = extended(static_cast<double>(float_max)) + float_half_unit;
  const extended double_edge = extended(double_max) + double_half_unit;
  const float_row float_rows[] = {
      {float_edge, float_inf, "the tie itself: the even neighbour is the infinity"},
      {below(float_edge, extended_unit_at_2_127), float_max, "just below the tie: the largest float"},
      {float_edge + extended_unit_at_2_127, float_inf, "just above the tie"},
      {negated(float_edge), -float_inf, "the negative tie"},
      {negated(below(float_edge, extended_unit_at_2_127)), -float_max, "just above the negative tie"},
  };
  for (const float_row& r : float_rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.value.to_float()), std::bit_cast<std::uint32_t>(r.want));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(numeric::widths::round_to_float(r.value)),
              std::bit_cast<std::uint32_t>(r.want));
  }
  const double_row double_rows[] = {
      {double_edge, double_inf, "the tie itself: the even neighbour is the infinity"},
      {below(double_edge, extended_unit_at_2_1023), double_max, "just below the tie: the largest double"},
      {negated(double_edge), -double_inf, "the negative tie"},
      {negated(below(double_edge, extended_unit_at_2_1023)), -double_max, "just above the negative tie"},
  };
  for (const double_row& r : double_rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.value.to_double()), std::bit_cast<std::uint64_t>(r.want));
  }
}

// The same edge reached by the calculator: the modulus of c, in double, is
// the tie between the largest float and 2^128 (0x1.ffffffp+127), so the
// float modulus, and with it the product, is infinite.
TEST(extended_narrowing, a_product_whose_modulus_is_the_tie_is_infinite) {
  const complexcalc::complex<float> c(3.3998024e+38f, 1.43359215e+37f);
  const complexcalc::complex<float> d(1, 0);
  const complexcalc::complex<float> product = c * d;
  std::string text;
  {
    console::text_writer out(text);
    product.print(out);
  }
  EXPECT_EQ(text, "\n Algebraical complex number\n infjinf");
}

}  // namespace
