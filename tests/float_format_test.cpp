// The console's floating format.
#include "numeric/float_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <string>

namespace {

std::string format(float value) {
  numeric::float_text room;
  const std::string_view text = numeric::format_float(value, room);
  EXPECT_EQ(text.data(), room.chars) << "the text is not held in the room";
  EXPECT_LT(text.size(), sizeof room.chars);
  return std::string(text);
}

struct row {
  float in;
  const char* want;
  const char* why;
};

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Every literal is written with enough digits to name exactly one float; the
// comment gives its exact value where the rounding depends on it.
constexpr row rows[] = {
    // The worked examples of the format.
    {2.5f, "2.5", "example: fixed, trailing zeros removed"},
    {3.0f, "3", "example: fixed, trailing point removed"},
    {-0.5f, "-0.5", "example: leading minus"},
    {0.00012345f, "0.000123", "example: E = -4 is still fixed"},
    {100.1f, "100.099998", "example: the float's representation error shows (100.09999847...)"},
    {1234567.0f, "1234567", "example: E = 6 is fixed"},
    {20000000.0f, "2e+07", "example: above 16777215 scientific"},
    {0.00001f, "1e-05", "example: E = -5 is scientific (9.99999974737875e-06 carries to 1e-05)"},
    {0.0001f, "1e-04", "example: 0.0001f is 9.99999974737875e-05, E = -5, rounds to 1.000000e-04"},
    {12345678.0f, "12345678", "example: 10,000,000 to 16,777,215 are fixed"},

    // Zero, infinities and NaN (team decisions).
    {0.0f, "0", "zero"},
    {-0.0f, "0", "negative zero has no sign"},
    {inf, "inf", "positive infinity"},
    {-inf, "-inf", "negative infinity"},
    {nan, "nan", "NaN"},
    {-nan, "nan", "NaN has no sign"},

    // The window of fixed notation at E = 7.
    {9999999.0f, "9999999", "E = 6, the last float below 10^7"},
    {10000000.0f, "10000000", "10^7 opens the fixed window"},
    {16777215.0f, "16777215", "the last value of the fixed window"},
    {-12345678.0f, "-12345678", "the window is by magnitude"},
    {16777216.0f, "1.677722e+07", "2^24 closes the fixed window"},
    {-16777216.0f, "-1.677722e+07", "2^24 negative"},

    // The edges of the fixed range.
    {0.000100000005f, "0.0001", "the float after 0.0001f: E = -4, fixed"},
    {999999.9375f, "999999.9375", "the last float below 10^6"},
    {1000000.0f, "1000000", "10^6"},
    {999999.5f, "999999.5", "a half in fixed notation"},
    {-1234567.125f, "-1234567.125", "long fixed text"},

    // Scientific notation across the range.
    {-8.74227766e-08f, "-8.742278e-08", "seven significant digits, rounded"},
    {3.40282347e+38f, "3.402823e+38", "largest float"},
    {-3.40282347e+38f, "-3.402823e+38", "largest float negative"},
    {1.40129846e-45f, "1.401298e-45", "smallest subnormal, 2^-149"},
    {-1.40129846e-45f, "-1.401298e-45", "smallest subnormal negative"},
    {1.17549421e-38f, "1.175494e-38", "largest subnormal"},
    {1.17549435e-38f, "1.175494e-38", "smallest normal"},
    {1e10f, "1e+10", "an exact power of ten"},
    {-1.23456789e-30f, "-1.234568e-30", "two-digit negative exponent"},

    // Fixed notation rounding at the sixth decimal.
    {1.99999988f, "2", "1.99999988079...: carries into the units"},
    {29.9999981f, "29.999998", "29.99999809...: rounds down"},
    {9.99999905f, "9.999999", "the last float below 10: 9.99999904632... rounds down"},
    {0.99999952f, "1", "0.999999523...: the first dropped digit is 5, rounds up"},
    {0.99999946f, "0.999999", "0.999999463...: the first dropped digit is 4, rounds down"},

    // Ties: the exact expansion is 5 at the first dropped place and nothing
    // after it. Half to even or toward zero would keep the 2 in the first
    // three rows. (Scientific notation has no such floats: every float below
    // 10^-4 has at least ten significant digits, and no float from 2^24 up
    // has exactly eight.)
    {0.0078125f, "0.007813", "tie: 2^-7 = 0.0078125 exactly, away from zero"},
    {-0.0078125f, "-0.007813", "tie: -2^-7, away from zero"},
    {100000.0078125f, "100000.007813", "tie: 100000 + 2^-7 exactly, away from zero"},
    {-100000.0078125f, "-100000.007813", "tie: negative, away from zero"},
    {0.5078125f, "0.507813", "tie: 0.5 + 2^-7 exactly"},
    {0.0234375f, "0.023438", "tie: 3 * 2^-7 exactly; toward zero would give 0.023437"},

    // Rounding across a power of ten: fixed keeps its notation.
    {0.99999994f, "1", "1 - 2^-24 rounds up to 1"},
    {-0.99999994f, "-1", "negative counterpart"},
    {0.099999994f, "0.1", "0.0999999940...: carries into the tenths"},
    {0.00099999993f, "0.001", "0.000999999931...: carries into the thousandths"},
    {-0.00099999993f, "-0.001", "negative counterpart"},

    // Rounding across a power of ten in scientific notation: the exponent is
    // that of the rounded value.
    {-0.00001f, "-1e-05", "-9.99999974737875e-06 carries to -1e-05"},
    {-0.0001f, "-1e-04", "-9.99999974737875e-05 carries to -1e-04"},
    {1e38f, "1e+38", "9.99999968e+37 carries to 1e+38"},
    {9.99999884e-06f, "9.999999e-06", "9.9999988378...e-06 stays below"},
    {99999992.0f, "9.999999e+07", "the last float below 10^8 stays below"},
};

TEST(float_format, table) {
  for (const row& r : rows) {
    const std::string got = format(r.in);
    EXPECT_EQ(got, r.want) << "want \"" << r.want << "\", got \"" << got << "\": " << r.why;
  }
}

// The exact exponent of the leading digit, read from glibc's exact expansion
// (120 significant digits exceed the 112 the longest float has).
int leading_exponent(long double magnitude) {
  char text[160];
  std::snprintf(text, sizeof text, "%.120Le", magnitude);
  return std::atoi(std::strchr(text, 'e') + 1);
}

// For floats spread over all exponents: the text has the form the rule
// demands for the value's E, and it reads back to within half a unit of its
// last place (the sixth decimal, or the seventh significant digit).
TEST(float_format, reads_back_in_the_demanded_form) {
  const std::regex fixed_form(R"(-?(0|[1-9][0-9]*)(\.[0-9]{0,5}[1-9])?)");
  const std::regex scientific_form(R"(-?[1-9](\.[0-9]{0,5}[1-9])?e[-+][0-9]{2})");
  constexpr std::uint32_t largest_finite = 0x7F7FFFFF;
  constexpr std::uint32_t stride = largest_finite / 2999;
  int checked = 0;
  for (std::uint32_t bits = 1; bits <= largest_finite; bits += stride) {
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      float value;
      const std::uint32_t pattern = bits | sign;
      std::memcpy(&value, &pattern, sizeof value);
      const std::string text = format(value);
      const auto exact = static_cast<long double>(value);
      const long double magnitude = std::fabs(exact);
      const int e = leading_exponent(magnitude);
      const bool fixed = (e >= -4 && e <= 6) || (magnitude >= 1e7L && magnitude < 16777216.0L);

      int last_place = -6;
      if (fixed) {
        EXPECT_TRUE(std::regex_match(text, fixed_form)) << text << " for E = " << e;
      } else {
        EXPECT_TRUE(std::regex_match(text, scientific_form)) << text << " for E = " << e;
        const int written = std::atoi(text.c_str() + text.find('e') + 1);
        const bool carried = written == e + 1 && text.find('.') == std::string::npos;
        EXPECT_TRUE(written == e || carried) << text << " for E = " << e;
        last_place = written - 6;
      }
      EXPECT_EQ(text[0] == '-', value < 0) << text;

      const long double back = std::strtold(text.c_str(), nullptr);
      const long double half_unit = std::pow(10.0L, last_place) / 2;
      // Slack for the reading's own rounding and for the power of ten; a tie
      // (22971.1484375 is one) is off by exactly half a unit. The slack is
      // that of long double, but never below that of a 64-bit significand:
      // where long double is double (armhf, armel, mipsel) its epsilon is
      // the reading's real error, while IBM's double-double (ppc64el) claims
      // an epsilon far below its real error.
      const long double epsilon = std::max(std::numeric_limits<long double>::epsilon(), 0x1p-63L);
      const long double slack = 4 * epsilon * (magnitude + half_unit);
      EXPECT_LE(std::fabs(back - exact), half_unit + slack) << text << " for " << static_cast<double>(value);
      ++checked;
    }
  }
  EXPECT_GT(checked, 5000);
}

}  // namespace
