// The software extended type held against the x87 hardware, bit for bit:
// every operation, every rounding and the decimal conversion, on random and
// boundary operands. Where long double is not the x87 format there is no
// hardware to hold it against, and the test says so and skips.

#include <gtest/gtest.h>

#include "numeric/x87_extended.hpp"

#if NUMERIC_X87_EXTENDED

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "console/byte_source.hpp"
#include "console/number_scan.hpp"
#include "numeric/decimal_to_extended.hpp"
#include "numeric/extended_real.hpp"

namespace {

using numeric::extended_real;

constexpr int bias = 16383;
constexpr int top_field = 0x7FFF;
constexpr std::uint64_t leading = std::uint64_t{1} << 63;

long double hardware(const extended_real& x) {
  long double v = 0;
  const std::uint64_t significand = x.significand();
  const std::uint16_t sign_exponent = x.sign_exponent();
  std::memcpy(&v, &significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&v) + 8, &sign_exponent, 2);
  return v;
}

extended_real software(long double v) {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::memcpy(&significand, &v, 8);
  std::memcpy(&sign_exponent, reinterpret_cast<const unsigned char*>(&v) + 8, 2);
  return extended_real::from_fields(significand, sign_exponent);
}

std::string hex(const extended_real& x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", static_cast<unsigned>(x.sign_exponent()),
                static_cast<unsigned long long>(x.significand()));
  return text;
}

bool same(const extended_real& a, const extended_real& b) {
  return a.significand() == b.significand() && a.sign_exponent() == b.sign_exponent();
}

extended_real make(bool negative, int field, std::uint64_t significand) {
  return extended_real::from_fields(significand, static_cast<std::uint16_t>(field | (negative ? 0x8000 : 0)));
}

// Counts the cases and mismatches of one check and reports the first few.
class tally {
 public:
  explicit tally(const char* what) : what_(what) {}
  void check(bool ok, const std::function<std::string()>& describe) {
    ++cases_;
    if (!ok && ++failures_ <= 10) {
      ADD_FAILURE() << what_ << ": " << describe();
    }
  }
  ~tally() {
    EXPECT_EQ(failures_, 0) << what_ << ": " << failures_ << " of " << cases_ << " cases differ";
    EXPECT_GT(cases_, 0);
  }

 private:
  const char* what_;
  long cases_ = 0;
  long failures_ = 0;
};

// Operands: values of every kind the format holds, from random draws of each
// class and a fixed set of boundaries.
class operands {
 public:
  explicit operands(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t bits() { return rng_(); }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool coin() { return (rng_() & 1) != 0; }

  // A significand: uniform, sparse (few bits, so that sums and products tie),
  // a run of ones (so that rounding carries) or near a power of two.
  std::uint64_t significand() {
    switch (between(0, 3)) {
      case 0:
        return bits() | leading;
      case 1: {
        std::uint64_t s = leading;
        for (int n = between(0, 3); n > 0; --n) {
          s |= std::uint64_t{1} << between(0, 62);
        }
        return s;
      }
      case 2:
        return ~std::uint64_t{0} << between(0, 63);
      default: {
        const auto k = static_cast<std::uint64_t>(between(0, 3));
        return coin() ? leading + k : ~std::uint64_t{0} - k;
      }
    }
  }

  // A finite nonzero value with an exponent field in [low, high]; the field
  // 0 makes a subnormal.
  extended_real finite(int low, int high) {
    const int field = between(low, high);
    std::uint64_t s = significand();
    if (field == 0) {
      s >>= between(1, 63);
      if (s == 0) {
        s = 1;
      }
    }
    return make(coin(), field, s);
  }

  // Zeros, infinities, NaNs (quiet and signalling) and the ends of the
  // finite range.
  std::vector<extended_real> boundaries() {
    std::vector<extended_real> v;
    for (const bool negative : {false, true}) {
      v.push_back(make(negative, 0, 0));                            // zero
      v.push_back(make(negative, top_field, leading));              // infinity
      v.push_back(make(negative, top_field, 0xC000000000000000u));  // the default NaN
      v.push_back(make(negative, top_field, 0xC000000000001234u));  // a quiet NaN
      v.push_back(make(negative, top_field, 0xA000000000005678u));  // a signalling NaN
      v.push_back(make(negative, 32766, ~std::uint64_t{0}));        // the largest finite
      v.push_back(make(negative, 32766, leading));
      v.push_back(make(negative, 1, leading));  // the smallest normal
      v.push_back(make(negative, 1, leading | 1));
      v.push_back(make(negative, 0, leading - 1));  // the largest subnormal
      v.push_back(make(negative, 0, 1));            // the smallest subnormal
      v.push_back(make(negative, 0, 3));
      v.push_back(make(negative, bias, leading));                     // 1
      v.push_back(make(negative, bias, ~std::uint64_t{0}));           // just below 2
      v.push_back(make(negative, bias - 1, leading | 1));             // just above 1/2
      v.push_back(make(negative, bias + 1, 0xC000000000000000u));     // 3
      v.push_back(make(negative, bias + 127, 0xFFFFFF0000000000u));   // the largest float
      v.push_back(make(negative, bias + 1023, 0xFFFFFFFFFFFFF800u));  // the largest double
      v.push_back(make(negative, bias - 149, leading));               // the smallest float
      v.push_back(make(negative, bias - 1074, leading));              // the smallest double
    }
    return v;
  }

 private:
  std::mt19937_64 rng_;
};

// The hardware's operations on long double, the compiler kept from folding
// them by the operands coming from memory at run time.
using operation = long double (*)(long double, long double);
long double hw_add(long double a, long double b) { return a + b; }
long double hw_mul(long double a, long double b) { return a * b; }
long double hw_div(long double a, long double b) { return a / b; }

void compare_operation(tally& t, const extended_real& a, const extended_real& b, const extended_real& got, operation hw,
                       char sign) {
  const extended_real want = software(hw(hardware(a), hardware(b)));
  t.check(same(got, want),
          [&] { return hex(a) + " " + sign + " " + hex(b) + ": software " + hex(got) + ", hardware " + hex(want); });
}

// Pairs of operands for an operation, from every class: any two values, two
// of moderate size, one scaled against the other by up to 70 binary places
// (rounding and ties in the alignment of a sum), nearly cancelling values,
// subnormals, results near the ends of the range, and all boundary pairs.
template <class Check>
void for_each_pair(std::uint64_t seed, int random_pairs, Check check) {
  operands draw(seed);
  const std::vector<extended_real> ends = draw.boundaries();
  for (const extended_real& a : ends) {
    for (const extended_real& b : ends) {
      check(a, b);
    }
  }
  for (int i = 0; i < random_pairs; ++i) {
    switch (i % 8) {
      case 0:
        check(draw.finite(0, 32766), draw.finite(0, 32766));
        break;
      case 1:
        check(draw.finite(bias - 80, bias + 80), draw.finite(bias - 80, bias + 80));
        break;
      case 2: {
        const extended_real a = draw.finite(bias - 80, bias + 80);
        const int field = (a.sign_exponent() & 0x7FFF) - draw.between(0, 70);
        check(a, make(draw.coin(), field, draw.significand()));
        break;
      }
      case 3: {
        const extended_real a = draw.finite(2, 32765);
        const int field = (a.sign_exponent() & 0x7FFF) - draw.between(0, 1);
        const std::uint64_t s = a.significand() + static_cast<std::uint64_t>(draw.between(-3, 3));
        check(a, make(!a.is_negative(), field, s | leading));
        break;
      }
      case 4:
        check(draw.finite(0, 0), draw.coin() ? draw.finite(0, 0) : draw.finite(1, 70));
        break;
      case 5: {
        // Products and quotients that land among the subnormals or just
        // above them: exponent fields summing to about the bias.
        const extended_real a = draw.finite(1, bias);
        const int a_field = a.sign_exponent() & 0x7FFF;
        const int product_field = draw.between(-70, 3) + bias - a_field;
        const int quotient_field = a_field - draw.between(-70, 3) + bias;
        check(a, make(draw.coin(), std::max(1, product_field), draw.significand()));
        check(a, make(draw.coin(), std::min(32766, std::max(1, quotient_field)), draw.significand()));
        break;
      }
      case 6: {
        // Results near the largest finite value.
        const extended_real a = draw.finite(bias, 32766);
        const int a_field = a.sign_exponent() & 0x7FFF;
        check(a, make(draw.coin(), std::clamp(32766 + bias - a_field + draw.between(-1, 1), 1, 32766),
                      draw.significand()));
        check(a, make(draw.coin(), std::max(1, a_field - 32766 + bias + draw.between(-1, 1)), draw.significand()));
        break;
      }
      default:
        check(ends[static_cast<std::size_t>(draw.between(0, static_cast<int>(ends.size()) - 1))],
              draw.finite(0, 32766));
        break;
    }
  }
}

constexpr int pairs_per_operation = 400000;

TEST(extended_real, sums_match_the_hardware) {
  tally t("sum");
  for_each_pair(1, pairs_per_operation, [&](const extended_real& a, const extended_real& b) {
    compare_operation(t, a, b, a + b, hw_add, '+');
    compare_operation(t, b, a, b + a, hw_add, '+');
  });
}

TEST(extended_real, products_match_the_hardware) {
  tally t("product");
  for_each_pair(2, pairs_per_operation, [&](const extended_real& a, const extended_real& b) {
    compare_operation(t, a, b, a * b, hw_mul, '*');
  });
}

TEST(extended_real, quotients_match_the_hardware) {
  tally t("quotient");
  for_each_pair(3, pairs_per_operation, [&](const extended_real& a, const extended_real& b) {
    compare_operation(t, a, b, a / b, hw_div, '/');
    compare_operation(t, b, a, b / a, hw_div, '/');
  });
}

TEST(extended_real, comparisons_match_the_hardware) {
  tally t("comparison");
  for_each_pair(4, pairs_per_operation / 4, [&](const extended_real& a, const extended_real& b) {
    const std::partial_ordering got = a <=> b;
    const std::partial_ordering want = hardware(a) <=> hardware(b);
    t.check(got == want, [&] { return hex(a) + " <=> " + hex(b); });
  });
}

// Values for the roundings to double and float: around each format's range
// and grid, with ties at every position a random sparse significand makes.
template <class Check>
void for_each_narrowing_operand(std::uint64_t seed, int count, int format_bias, int precision, Check check) {
  operands draw(seed);
  for (const extended_real& x : draw.boundaries()) {
    check(x);
  }
  const int low = bias - format_bias - precision - 4;  // below half the smallest subnormal
  const int high = bias + format_bias + 2;             // past the largest finite value
  const std::uint64_t half_unit = std::uint64_t{1} << (63 - precision);
  for (int i = 0; i < count; ++i) {
    extended_real x = draw.finite(low, high);
    switch (i % 4) {
      case 0:  // an exact tie between two normal values
        x = make(x.is_negative(), x.sign_exponent() & 0x7FFF, (x.significand() & ~(2 * half_unit - 1)) | half_unit);
        break;
      case 1:  // near the smallest normal, among the subnormals
        x = draw.finite(bias - format_bias - precision - 2, bias - format_bias + 2);
        break;
      case 2:  // any value in the format's range
        break;
      default:  // anywhere in the extended range
        x = draw.finite(0, 32766);
        break;
    }
    check(x);
  }
}

// Rounding to F (double or float) against the hardware's conversion.
template <class F>
void compare_narrowing(const char* what, std::uint64_t seed) {
  using bits = std::conditional_t<sizeof(F) == sizeof(std::uint32_t), std::uint32_t, std::uint64_t>;
  tally t(what);
  const auto check = [&](const extended_real& x) {
    F got = 0;
    if constexpr (std::is_same_v<F, float>) {
      got = x.to_float();
    } else {
      got = x.to_double();
    }
    const F want = static_cast<F>(hardware(x));
    t.check(std::bit_cast<bits>(got) == std::bit_cast<bits>(want), [&] {
      char text[80];
      std::snprintf(text, sizeof text, "%a, hardware %a", static_cast<double>(got), static_cast<double>(want));
      return hex(x) + ": software " + text;
    });
  };
  for_each_narrowing_operand(seed, pairs_per_operation, std::numeric_limits<F>::max_exponent - 1,
                             std::numeric_limits<F>::digits, check);
}

TEST(extended_real, rounding_to_double_matches_the_hardware) { compare_narrowing<double>("to double", 5); }

TEST(extended_real, rounding_to_float_matches_the_hardware) { compare_narrowing<float>("to float", 6); }

TEST(extended_real, truncation_matches_the_hardware) {
  tally t("truncation");
  operands draw(7);
  for (int i = 0; i < pairs_per_operation / 4; ++i) {
    const extended_real x = i % 2 == 0 ? draw.finite(bias - 4, bias + 62) : draw.finite(0, bias + 4);
    const auto want = static_cast<std::int64_t>(hardware(x));
    t.check(x.truncated() == want, [&] { return hex(x) + ": " + std::to_string(x.truncated()); });
  }
  std::vector<extended_real> ends = draw.boundaries();
  for (int i = 0; i < 1000; ++i) {
    ends.push_back(draw.finite(bias + 62, bias + 64));  // about 2^63, where the int64 range ends
  }
  for (const extended_real& x : ends) {
    const long double v = hardware(x);
    const std::int64_t want = v != v          ? 0
                              : v >= 0x1p63L  ? std::numeric_limits<std::int64_t>::max()
                              : v <= -0x1p63L ? std::numeric_limits<std::int64_t>::min()
                                              : static_cast<std::int64_t>(v);
    t.check(x.truncated() == want, [&] { return hex(x) + ": " + std::to_string(x.truncated()); });
  }
}

TEST(extended_real, widening_is_exact_as_in_the_hardware) {
  tally t("widening");
  operands draw(8);
  // Every float and double exponent with random fractions, and the
  // special patterns: zeros, subnormals, infinities, quiet and signalling NaNs.
  for (int i = 0; i < pairs_per_operation; ++i) {
    const auto f_bits = static_cast<std::uint32_t>(draw.bits());
    const float f = std::bit_cast<float>(i % 3 == 0   ? f_bits & 0x807FFFFFu
                                         : i % 3 == 1 ? f_bits | 0x7F800000u
                                                      : f_bits);
    const volatile float f_memory = f;
    const extended_real wide_float(f);
    t.check(same(wide_float, software(static_cast<long double>(f_memory))),
            [&] { return "float " + std::to_string(f_bits) + ": " + hex(wide_float); });
    const std::uint64_t d_bits = draw.bits();
    const double d = std::bit_cast<double>(i % 3 == 0   ? d_bits & 0x800FFFFFFFFFFFFFu
                                           : i % 3 == 1 ? d_bits | 0x7FF0000000000000u
                                                        : d_bits);
    const volatile double d_memory = d;
    const extended_real wide_double(d);
    t.check(same(wide_double, software(static_cast<long double>(d_memory))),
            [&] { return "double " + std::to_string(d_bits) + ": " + hex(wide_double); });
    const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(draw.bits()) >> draw.between(1, 31));
    const std::int32_t ends[] = {
        n, -n, 0, 1, -1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    const std::int32_t m = ends[i % 7];
    const volatile std::int32_t m_memory = m;
    t.check(same(extended_real(m), software(static_cast<long double>(m_memory))),
            [&] { return "int32 " + std::to_string(m); });
  }
}

// The exact decimal expansion of (2 * significand + 1) * 2^(power - 1): the
// midpoint between a value and the next, as digits and a power of ten.
struct decimal {
  std::string digits;
  long long exponent;
};

decimal midpoint(std::uint64_t significand, int power) {
  constexpr std::uint32_t base = 1000000000;
  std::vector<std::uint32_t> limbs;  // base 10^9, least significant first
  for (std::uint64_t s = significand; s != 0; s /= base) {
    limbs.push_back(static_cast<std::uint32_t>(s % base));
  }
  const auto scale = [&](std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& l : limbs) {
      const std::uint64_t v = std::uint64_t{l} * factor + carry;
      l = static_cast<std::uint32_t>(v % base);
      carry = v / base;
    }
    for (; carry != 0; carry /= base) {
      limbs.push_back(static_cast<std::uint32_t>(carry % base));
    }
  };
  scale(2, 1);
  long long exponent = 0;
  for (int p = power - 1; p > 0; p -= std::min(p, 30)) {
    scale(std::uint32_t{1} << std::min(p, 30), 0);
  }
  for (int k = 1 - power; k > 0; k -= std::min(k, 13)) {
    std::uint32_t five = 1;
    for (int j = 0; j < std::min(k, 13); ++j) {
      five *= 5;
    }
    scale(five, 0);
    exponent -= std::min(k, 13);
  }
  std::string digits = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string group = std::to_string(limbs[i]);
    digits += std::string(9 - group.size(), '0') + group;
  }
  return {digits, exponent};
}

// The digits of n - 1 (n > 0), keeping their count.
std::string minus_one(std::string digits) {
  std::size_t i = digits.size();
  while (digits[--i] == '0') {
    digits[i] = '9';
  }
  --digits[i];
  return digits;
}

// The digits of n + 1.
std::string plus_one(std::string digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

void compare_conversion(tally& t, bool negative, const std::string& digits, long long exponent) {
  // The conversion's values, 15 KiB: off the stack, as the scanner keeps them.
  static const std::unique_ptr<numeric::decimal_conversion_room> room =
      std::make_unique<numeric::decimal_conversion_room>();
  const extended_real got = numeric::decimal_to_extended(negative, digits, exponent, *room);
  const std::string text = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
  const extended_real want = software(std::strtold(text.c_str(), nullptr));
  t.check(same(got, want), [&] {
    return (text.size() > 80 ? text.substr(0, 40) + "..." + text.substr(text.size() - 30) : text) + ": software " +
           hex(got) + ", strtold " + hex(want);
  });
}

TEST(extended_real, decimal_conversion_of_random_digits_matches_strtold) {
  tally t("decimal conversion");
  operands draw(9);
  // Random digit strings of 1 to 40 digits, mostly of moderate size, one in
  // six anywhere in the extended range or past either of its ends (those are
  // the slow ones: the powers of 5 run to thousands of digits).
  for (int i = 0; i < 60000; ++i) {
    std::string digits(static_cast<std::size_t>(draw.between(1, 40)), '0');
    for (char& c : digits) {
      c = static_cast<char>('0' + draw.between(0, 9));
    }
    const long long exponent = i % 6 == 0 ? draw.between(-4990, 4960) : draw.between(-400, 400);
    compare_conversion(t, draw.coin(), digits, exponent);
  }
}

TEST(extended_real, decimal_conversion_of_midpoints_matches_strtold) {
  tally t("decimal conversion of a midpoint");
  operands draw(10);
  // Exact midpoints between neighbouring values, and the decimals just above
  // and just below them: normal values of moderate size, around the ends of
  // the double range, near the largest value and among the subnormals (whose
  // expansions run to about 11,500 digits, so fewer of them).
  const struct {
    int low, high, count;
  } classes[] = {{bias - 70, bias + 70, 2000},
                 {bias - 1080, bias - 1000, 300},
                 {bias + 1000, bias + 1030, 200},
                 {32760, 32766, 100},
                 {0, 3, 12}};
  for (const auto& c : classes) {
    for (int i = 0; i < c.count; ++i) {
      const extended_real x = draw.finite(c.low, c.high);
      const int field = x.sign_exponent() & 0x7FFF;
      const decimal m = midpoint(x.significand(), (field == 0 ? 1 : field) - bias - 63);
      compare_conversion(t, x.is_negative(), m.digits, m.exponent);
      compare_conversion(t, x.is_negative(), m.digits + "1", m.exponent - 1);
      compare_conversion(t, x.is_negative(), minus_one(m.digits) + "9", m.exponent - 1);
      // One unit of the last digit either way: for a midpoint that is a
      // whole number, an excess far below its leading 128 bits.
      compare_conversion(t, x.is_negative(), plus_one(m.digits), m.exponent);
      compare_conversion(t, x.is_negative(), minus_one(m.digits), m.exponent);
    }
  }
}

// Long inputs through the float read's scanner, which keeps 12,000 digits
// and one sticky digit for the rest: a midpoint decided by a nonzero digit
// far past the kept ones, long runs of zeros and nines.
TEST(extended_real, long_decimal_inputs_match_strtold) {
  tally t("long input");
  const decimal near_third = midpoint(0xAAAAAAAAAAAAAAAAu, -65);    // between two values near 1/3
  const decimal subnormal = midpoint(0x0000123456789ABCu, -16445);  // about 11,500 digits
  const std::string zeros(15000, '0');
  const std::string nines(15000, '9');
  const auto e = [](long long exponent) { return std::string(1, 'e').append(std::to_string(exponent)); };
  const std::string inputs[] = {
      near_third.digits + e(near_third.exponent),
      near_third.digits + zeros + "1" + e(near_third.exponent - 15001),
      near_third.digits + zeros + e(near_third.exponent - 15000),
      "0." + zeros + near_third.digits +
          e(near_third.exponent + 15000 + static_cast<long long>(near_third.digits.size())),
      subnormal.digits + e(subnormal.exponent),
      subnormal.digits + zeros + "1" + e(subnormal.exponent - 15001),
      "1" + zeros + e(-15000),
      "0." + nines,
      nines + e(-15000),
      "1" + zeros + zeros + e(-30000),
      "0." + zeros + "18" + e(15000 - 4950),
      "1" + zeros + e(-19940),
  };
  for (const std::string& text : inputs) {
    console::byte_source in(text);
    numeric::x87_extended got;
    ASSERT_EQ(console::scan_decimal_float(in, got), console::scan_status::ok);
    const extended_real want = software(std::strtold(text.c_str(), nullptr));
    t.check(same(software(got.value()), want), [&] {
      return text.substr(0, 30) + "... (" + std::to_string(text.size()) + " bytes): read " +
             hex(software(got.value())) + ", strtold " + hex(want);
    });
  }
}

}  // namespace

#else

TEST(extended_real, matches_the_hardware) {
  GTEST_SKIP() << "long double is not the x87 extended format on this machine: no hardware to hold the software "
                  "type against (the float tables run with it instead)";
}

#endif
