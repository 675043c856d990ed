#include "numeric/float_format.hpp"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Digits first, layout second: the float's exact decimal expansion is made,
// rounded once (halves away from zero) to the last place the notation writes,
// and the rounded digits are then laid out in fixed or scientific notation.

namespace numeric {
namespace {

// The exact decimal expansion of a finite nonzero magnitude: the value is
// digits · 10^-fraction_digits, the digits without leading zeros.
struct decimal_expansion {
  char digits[117];  // at most 112: the value stays below 2^24 · 5^149
  int count = 0;
  int fraction_digits = 0;
};

// Writes `value` as exactly `width` digits, with leading zeros; returns the end.
char* put_digits(char* out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// The exact expansion of `magnitude`, which is m · 2^q with m an integer below
// 2^24. For q >= 0 the expansion is the integer m · 2^q; for q < 0 it is
// m · 5^-q with -q fraction digits, since 2^q = 5^-q · 10^q.
decimal_expansion exact_expansion(float magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const auto biased_exponent = static_cast<int>(bits >> 23);
  std::uint32_t m = bits & 0x7FFFFFu;
  int q = -149;
  if (biased_exponent != 0) {
    m |= 0x800000u;
    q = biased_exponent - 150;
  }
  // Fewer factors to multiply in. Only nonzero magnitudes come here
  // (put_magnitude's callers write zero themselves); for an m of 0 the count
  // would be 32, a shift by the whole width.
  const int zero_bits = m == 0 ? 0 : std::countr_zero(m);
  m >>= zero_bits;
  q += zero_bits;

  // The integer in limbs of nine decimal digits, least significant first.
  constexpr std::uint64_t limb_base = 1'000'000'000;
  std::uint32_t limbs[13] = {m};  // 13 limbs hold the 112 digits
  int used = 1;
  const std::uint64_t factor = q >= 0 ? 2 : 5;
  const int most_per_step = q >= 0 ? 29 : 13;  // 2^29 and 5^13 fit 32 bits
  for (int left = q >= 0 ? q : -q; left > 0;) {
    const int step = left < most_per_step ? left : most_per_step;
    std::uint64_t multiplier = 1;
    for (int i = 0; i < step; ++i) {
      multiplier *= factor;
    }
    std::uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const std::uint64_t t = limbs[i] * multiplier + carry;
      limbs[i] = static_cast<std::uint32_t>(t % limb_base);
      carry = t / limb_base;
    }
    for (; carry != 0; carry /= limb_base) {
      limbs[used++] = static_cast<std::uint32_t>(carry % limb_base);
    }
    left -= step;
  }

  decimal_expansion d;
  char* out = std::to_chars(d.digits, d.digits + sizeof d.digits, limbs[used - 1]).ptr;
  for (int i = used - 2; i >= 0; --i) {
    out = put_digits(out, limbs[i], 9);
  }
  d.count = static_cast<int>(out - d.digits);
  d.fraction_digits = q >= 0 ? 0 : -q;
  return d;
}

// The power of ten of the expansion's leading digit.
int leading_exponent(const decimal_expansion& d) { return d.count - 1 - d.fraction_digits; }

// The expansion rounded to a whole number of units of 10^last_place, halves
// away from zero: the kept digits, plus one when the first dropped digit is 5
// or more. The callers keep between 3 and 14 digits, so the result fits.
std::uint64_t round_half_away_from_zero(const decimal_expansion& d, int last_place) {
  const int keep = leading_exponent(d) + 1 - last_place;
  assert(keep >= 3 && keep <= 14);
  std::uint64_t units = 0;
  for (int i = 0; i < keep; ++i) {
    units = units * 10 + (i < d.count ? static_cast<std::uint64_t>(d.digits[i] - '0') : 0);
  }
  const bool half_or_more = keep < d.count && d.digits[keep] >= '5';
  return units + (half_or_more ? 1 : 0);
}

// Writes units · 10^-6: the whole part, then the point and the six fraction
// digits, without trailing zeros and without a point when the fraction is 0.
char* put_millionths(char* out, char* end, std::uint64_t units) {
  out = std::to_chars(out, end, units / 1'000'000).ptr;
  std::uint64_t fraction = units % 1'000'000;
  if (fraction != 0) {
    int width = 6;
    for (; fraction % 10 == 0; fraction /= 10) {
      --width;
    }
    *out++ = '.';
    out = put_digits(out, fraction, width);
  }
  return out;
}

// Writes `text`; returns the end.
char* put_text(char* out, std::string_view text) {
  for (const char c : text) {
    *out++ = c;
  }
  return out;
}

// The magnitudes of fixed notation, 10^-4 < magnitude < 2^24 (1e-4f lies
// below 10^-4, and has E = -5), rounded to millionths straight from the
// float's bits, m · 2^q with m below 2^24 and q from -37 to 0: m · 10^6 <
// 2^44, and floor(m · 10^6 / 2^-q + 1/2) is the exact value rounded half
// away from zero, the same as the rounding of its expansion. The usual
// answers of a run take this way (bench/run-cost).
bool in_fixed_range(float magnitude) { return magnitude > 1e-4f && magnitude < 16777216.0f; }

std::uint64_t millionths_of_fixed(float magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const auto shift = 150 - static_cast<int>(bits >> 23);  // -q, from 0 to 37
  const std::uint64_t scaled = ((bits & 0x7FFFFFu) | 0x800000u) * std::uint64_t{1'000'000};
  return shift == 0 ? scaled : (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;
}

// Writes a finite nonzero magnitude in the notation its leading digit's
// exponent E (taken before rounding) calls for; returns the end.
char* put_magnitude(char* out, char* end, float magnitude) {
  if (in_fixed_range(magnitude)) {
    return put_millionths(out, end, millionths_of_fixed(magnitude));
  }
  const decimal_expansion d = exact_expansion(magnitude);
  const int exponent = leading_exponent(d);
  const bool fixed = (exponent >= -4 && exponent <= 6) || (magnitude >= 1e7f && magnitude < 16777216.0f);
  if (fixed) {
    return put_millionths(out, end, round_half_away_from_zero(d, -6));
  }
  // Seven significant digits: from 10^6 to 10^7 units, the latter when the
  // rounding carried into a new leading digit, which raises the exponent.
  std::uint64_t units = round_half_away_from_zero(d, exponent - 6);
  int written_exponent = exponent;
  if (units == 10'000'000) {
    units = 1'000'000;
    ++written_exponent;
  }
  out = put_millionths(out, end, units);
  *out++ = 'e';
  *out++ = written_exponent < 0 ? '-' : '+';
  // Float exponents lie between -45 and 38, so two digits always suffice.
  return put_digits(out, static_cast<std::uint64_t>(std::abs(written_exponent)), 2);
}

}  // namespace

std::string_view format_float(float value, float_text& room) {
  char* const start = room.chars;
  char* const end = room.chars + sizeof room.chars;
  char* out = start;
  if (std::isnan(value)) {
    out = put_text(out, "nan");
  } else if (value == 0.0f) {
    out = put_text(out, "0");  // either sign
  } else {
    if (value < 0.0f) {
      *out++ = '-';
    }
    const float magnitude = std::fabs(value);
    out = std::isinf(magnitude) ? put_text(out, "inf") : put_magnitude(out, end, magnitude);
  }
  return {start, static_cast<std::size_t>(out - start)};
}

}  // namespace numeric
