/*
 * Does binary floating arithmetic with a 64-bit significand in integer operations alone. Each
 * arithmetic operator takes its operands apart with unpack, settles NaN, infinity and zero first,
 * and then forms a result of up to 128 bits that is exact or carries a sticky lowest bit. That
 * result goes to extended_real::rounded, which normalises it, rounds once and handles overflow and
 * subnormals. Going out to float or double, narrow rounds straight from the 64-bit significand;
 * coming in, widen and the int32 constructor are exact and need no rounding.
 */
#include "numeric/extended_real.hpp"

#include <bit>
#include <limits>

namespace numeric {
namespace {

constexpr int bias = 16383;
constexpr int infinity_field = 0x7FFF;
// The bit just under the explicit leading bit: set in a quiet NaN, clear in a signaling one.
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;
constexpr std::uint64_t default_nan_significand = extended_real::leading_bit | quiet_bit;

// A 128-bit unsigned value.
struct wide {
  std::uint64_t high;
  std::uint64_t low;
};

// n must lie in 0 to 127; bits shifted past the top are lost, so callers shift by no more than the
// leading zeros.
wide shift_left(wide v, int n) {
  // Without this case the last line would shift low by 64, the full width, which is undefined.
  if (n == 0) {
    return v;
  }
  if (n >= 64) {
    return {v.low << (n - 64), 0};
  }
  return {(v.high << n) | (v.low >> (64 - n)), v.low << n};
}

// v >> n, the lowest bit set when a 1 was shifted out.
wide shift_right_jamming(wide v, int n) {
  if (n == 0) {
    return v;
  }
  // All bits are gone, but a nonzero value must still leave its trace in the lowest bit.
  if (n >= 128) {
    return {0, (v.high | v.low) != 0 ? 1u : 0u};
  }
  if (n >= 64) {
    const int m = n - 64;
    // For n = 64 the whole high word survives and just the low word is lost; the test on m avoids
    // a shift by 64.
    const std::uint64_t lost = (m == 0 ? 0 : v.high << (64 - m)) | v.low;
    return {0, (v.high >> m) | (lost != 0 ? 1u : 0u)};
  }
  const std::uint64_t lost = v.low << (64 - n);
  return {v.high >> n, (v.high << (64 - n)) | (v.low >> n) | (lost != 0 ? 1u : 0u)};
}

// An unsigned sum that wrapped is smaller than either operand, which is how the carry shows. A
// carry out of the high word is dropped, so the caller must leave room at the top.
wide add(wide a, wide b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1u : 0u), low};
}

// Needs a >= b; the borrow is taken from the high word when the low words would wrap.
wide subtract(wide a, wide b) { return {a.high - b.high - (a.low < b.low ? 1u : 0u), a.low - b.low}; }

// The full 128-bit product from four 32 by 32 bit products.
wide multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_lo = a & 0xFFFFFFFFu;
  const std::uint64_t a_hi = a >> 32;
  const std::uint64_t b_lo = b & 0xFFFFFFFFu;
  const std::uint64_t b_hi = b >> 32;
  const std::uint64_t lo_lo = a_lo * b_lo;
  const std::uint64_t hi_lo = a_hi * b_lo;
  const std::uint64_t lo_hi = a_lo * b_hi;
  const std::uint64_t hi_hi = a_hi * b_hi;
  // Cannot overflow: at most 2 * (2^32 - 1) + (2^32 - 1)^2, which is exactly 2^64 - 1.
  const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + lo_hi;
  return {hi_hi + (hi_lo >> 32) + (middle >> 32), (middle << 32) | (lo_lo & 0xFFFFFFFFu)};
}

// floor((high * 2^64 + low) / d) for a d with its top bit set and high < d,
// in two steps of 32 bits, each estimated by a hardware division of 64 by
// 32 bits and corrected; the remainder goes to `rest`.
std::uint64_t divide_128_by_64(std::uint64_t high, std::uint64_t low, std::uint64_t d, std::uint64_t& rest) {
  constexpr std::uint64_t base = std::uint64_t{1} << 32;
  const std::uint64_t d1 = d >> 32;
  const std::uint64_t d0 = d & 0xFFFFFFFFu;
  const std::uint64_t low1 = low >> 32;
  const std::uint64_t low0 = low & 0xFFFFFFFFu;
  // Dividing by the top half of d alone can give too large a digit but not too small a one. With
  // d's top bit set the estimate is at most 2 too high, so the loop below runs at most twice.
  std::uint64_t q1 = high / d1;
  std::uint64_t r = high - q1 * d1;
  while (q1 >= base || q1 * d0 > ((r << 32) | low1)) {
    --q1;
    r += d1;
    // Once r reaches 2^32 the estimate is right, and r << 32 in the loop's test would lose its top
    // bit.
    if (r >= base) {
      break;
    }
  }
  const std::uint64_t middle = (high << 32) + low1 - q1 * d;  // below d: exact modulo 2^64
  std::uint64_t q0 = middle / d1;
  r = middle - q0 * d1;
  while (q0 >= base || q0 * d0 > ((r << 32) | low0)) {
    --q0;
    r += d1;
    if (r >= base) {
      break;
    }
  }
  // As with middle, the products wrap but the true remainder is below d, so the result modulo 2^64
  // is exact.
  rest = (middle << 32) + low0 - q0 * d;
  return (q1 << 32) + q0;
}

// floor(n * 2^66 / d) for n and d with their top bits set (a quotient of 66
// or 67 bits), the lowest bit set when the division leaves a remainder.
wide divide(std::uint64_t n, std::uint64_t d) {
  // Both significands lie in [2^63, 2^64), so n / d is below 2 and its whole part is 0 or 1.
  // Taking that part off first meets the high < d that divide_128_by_64 requires.
  const std::uint64_t top = n >= d ? 1 : 0;
  std::uint64_t rest = 0;
  const std::uint64_t middle = divide_128_by_64(n - (top != 0 ? d : 0), 0, d, rest);
  std::uint64_t last = 0;  // the two bits below
  for (int i = 0; i < 2; ++i) {
    // Doubling rest can pass 2^64. The carry records that, and the subtraction of d then wraps
    // back to the right value, since 2 * rest is below 2 * d.
    const bool carry = (rest >> 63) != 0;
    rest <<= 1;
    last <<= 1;
    if (carry || rest >= d) {
      rest -= d;
      last |= 1;
    }
  }
  // The whole part lands at bit 66, middle at bits 2 to 65 and last at bits 0 and 1. At least two
  // bits thus lie below the 64 that rounding keeps, so the sticky bit cannot disturb a kept bit.
  // Equal significands give exactly 2^66.
  return {(top << 2) | (middle >> 62), (middle << 2) | last | (rest != 0 ? 1u : 0u)};
}

enum class kind { zero, finite, infinity, nan };

// A value taken apart: a finite nonzero value is significand * 2^exponent
// with the significand's top bit set (subnormals are normalised here).
struct parts {
  kind what;
  bool negative;
  // Zero for the kinds that are not finite; the operators must sort those out before using it.
  int exponent;
  std::uint64_t significand;
};

parts unpack(const extended_real& x) {
  const bool negative = x.is_negative();
  const int field = x.sign_exponent() & extended_real::exponent_mask;
  const std::uint64_t significand = x.significand();
  if (field == infinity_field) {
    return {x.is_nan() ? kind::nan : kind::infinity, negative, 0, significand};
  }
  // Must come before the normalisation: countl_zero of 0 is 64, and shifting by that is undefined.
  if (significand == 0) {
    return {kind::zero, negative, 0, 0};
  }
  const int shift = std::countl_zero(significand);
  // Subnormals share the weight of field 1, not one step lower. The smallest one, significand 1,
  // gets shift 63 and exponent 1 - 16383 - 63 - 63 = -16508, and 2^63 * 2^-16508 is 2^-16445 as it
  // should be.
  const int effective_field = field == 0 ? 1 : field;
  return {kind::finite, negative, effective_field - bias - 63 - shift, significand << shift};
}

std::uint16_t sign_of(bool negative) { return negative ? extended_real::sign_bit : std::uint16_t{0}; }

extended_real zero(bool negative) { return extended_real::from_fields(0, sign_of(negative)); }

extended_real infinity(bool negative) {
  return extended_real::from_fields(extended_real::leading_bit,
                                    static_cast<std::uint16_t>(infinity_field | sign_of(negative)));
}

extended_real default_nan() { return extended_real::from_fields(default_nan_significand, 0xFFFF); }

// Meaningful just for a NaN; the caller has to have checked that.
bool is_signaling(const extended_real& x) { return (x.significand() & quiet_bit) == 0; }

extended_real quietened(const extended_real& x) {
  return extended_real::from_fields(x.significand() | quiet_bit, x.sign_exponent());
}

// The result of an operation with a NaN operand.
extended_real propagate_nan(const extended_real& a, const extended_real& b) {
  // At least one operand must be a NaN, so if b is not, a is.
  if (!b.is_nan()) {
    return quietened(a);
  }
  if (!a.is_nan()) {
    return quietened(b);
  }
  if (is_signaling(a) != is_signaling(b)) {
    // The chosen one is already quiet and can be returned as it is.
    return is_signaling(a) ? b : a;
  }
  const std::uint64_t sa = a.significand() | quiet_bit;
  const std::uint64_t sb = b.significand() | quiet_bit;
  if (sa != sb) {
    return quietened(sa > sb ? a : b);
  }
  // The significands agree here, so when both signs are negative as well it makes no difference
  // which is returned.
  return quietened(a.is_negative() ? b : a);
}

// The field of a normal value whose leading bit has the weight 2^exponent.
extended_real normal(bool negative, std::uint64_t significand, int exponent) {
  // exponent must lie in -16382 to 16383 and the significand must have its top bit set; neither is
  // checked here.
  return extended_real::from_fields(significand, static_cast<std::uint16_t>((exponent + bias) | sign_of(negative)));
}

// A float or a double, widened: `fraction_bits` bits of fraction under an
// exponent field of `exponent_bits` bits.
template <int fraction_bits, int exponent_bits>
extended_real widen(std::uint64_t bits) {
  constexpr int field_max = (1 << exponent_bits) - 1;
  constexpr int format_bias = field_max >> 1;
  const bool negative = (bits >> (fraction_bits + exponent_bits)) != 0;
  const int field = static_cast<int>((bits >> fraction_bits) & static_cast<std::uint64_t>(field_max));
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << fraction_bits) - 1);
  if (field == field_max) {
    if (fraction == 0) {
      return infinity(negative);
    }
    // The shift puts the top fraction bit on quiet_bit, so the rest of the payload keeps its place
    // below it, and the OR quietens a signaling NaN.
    return extended_real::from_fields(default_nan_significand | (fraction << (63 - fraction_bits)),
                                      static_cast<std::uint16_t>(infinity_field | sign_of(negative)));
  }
  if (field == 0) {
    if (fraction == 0) {
      return zero(negative);
    }
    const int shift = std::countl_zero(fraction);
    // The fraction counts units of 2^(1 - format_bias - fraction_bits) and its leading bit is bit
    // 63 - shift. The smallest float subnormal, fraction 1, has shift 63 and gives 0 + 1 - 127 -
    // 23 = -149. The wider exponent range makes it a normal value.
    return normal(negative, fraction << shift, 63 - shift + 1 - format_bias - fraction_bits);
  }
  // The source format leaves the leading 1 implicit; here it is put in and moved to bit 63.
  const std::uint64_t significand = ((std::uint64_t{1} << fraction_bits) | fraction) << (63 - fraction_bits);
  return normal(negative, significand, field - format_bias);
}

// The value rounded to a binary format of `precision` bits (leading bit
// included) and `exponent_bits` bits of exponent, as that format's bits.
template <int precision, int exponent_bits>
std::uint64_t narrow(const extended_real& x) {
  constexpr int field_max = (1 << exponent_bits) - 1;
  constexpr int format_bias = field_max >> 1;
  constexpr int min_exponent = 1 - format_bias;
  constexpr int max_exponent = format_bias;
  constexpr int fraction_bits = precision - 1;
  constexpr std::uint64_t infinity_bits = static_cast<std::uint64_t>(field_max) << fraction_bits;

  const parts p = unpack(x);
  const std::uint64_t sign = p.negative ? std::uint64_t{1} << (fraction_bits + exponent_bits) : 0;
  switch (p.what) {
    case kind::zero:
      return sign;
    case kind::infinity:
      return sign | infinity_bits;
    case kind::nan:
      // The quiet bit is forced so that the fraction cannot come out 0, which would read as an
      // infinity. The mask removes the explicit leading bit, which would otherwise run into the
      // exponent field.
      return sign | infinity_bits | (std::uint64_t{1} << (fraction_bits - 1)) |
             ((p.significand >> (63 - fraction_bits)) & ((std::uint64_t{1} << fraction_bits) - 1));
    case kind::finite:
      break;
  }
  const int leading = p.exponent + 63;  // the weight of the leading bit
  if (leading > max_exponent) {
    return sign | infinity_bits;
  }
  // 40 bits for a normal float, 11 for a normal double, and one more for each step below the
  // smallest normal exponent. Past 64 the value is under half the smallest subnormal, so kept and
  // up stay 0 and false and a signed zero results.
  const int dropped = 64 - precision + (leading < min_exponent ? min_exponent - leading : 0);
  std::uint64_t kept = 0;
  bool up = false;
  if (dropped < 64) {
    const std::uint64_t rest = p.significand & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    kept = p.significand >> dropped;
    up = rest > half || (rest == half && (kept & 1) != 0);
  } else if (dropped == 64) {
    up = p.significand > extended_real::leading_bit;  // a tie goes to the even 0
  }
  // May carry kept to 2^precision; the returns below absorb that by adding, not ORing, it to the
  // field. For 1.0 as a float, leading is 0 and kept 2^23: (126 << 23) + 2^23 is 127 << 23, the
  // bits of 1.0f.
  kept += up ? 1 : 0;
  if (leading < min_exponent) {
    return sign | kept;  // a carry into the leading bit makes the smallest normal
  }
  // The leading bit of `kept` adds one to the field; a carry out of the
  // significand adds one more, up to the infinity.
  return sign | ((static_cast<std::uint64_t>(leading + format_bias - 1) << fraction_bits) + kept);
}

}  // namespace

extended_real::extended_real(float value) { *this = widen<23, 8>(std::bit_cast<std::uint32_t>(value)); }

extended_real::extended_real(double value) { *this = widen<52, 11>(std::bit_cast<std::uint64_t>(value)); }

extended_real::extended_real(std::int32_t value) {
  // The members already hold +0, and a zero magnitude has no leading bit to normalise.
  if (value == 0) {
    return;
  }
  const bool negative = value < 0;
  // Negated in 64 bits because the magnitude of the lowest int32, 2^31, does not fit an int32.
  const std::uint64_t magnitude =
      negative ? 0u - static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) : static_cast<std::uint64_t>(value);
  // For -5 the magnitude 5 has 61 leading zeros, so the exponent is 63 - 61 = 2.
  const int shift = std::countl_zero(magnitude);
  *this = normal(negative, magnitude << shift, 63 - shift);
}

extended_real extended_real::rounded(bool negative, std::uint64_t high, std::uint64_t low, int exponent) {
  // Without this, shift would be 128, beyond what shift_left takes.
  if (high == 0 && low == 0) {
    return zero(negative);
  }
  const int shift = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
  const wide v = shift_left({high, low}, shift);
  // After the shift the leading bit is bit 127, so it weighs 2^(exponent - shift + 127). The
  // integer 1 with exponent 0 has shift 127 and gets field 16383, the bias.
  const int field = exponent - shift + 127 + bias;  // of the leading bit
  if (field >= infinity_field) {
    return infinity(negative);
  }
  // Below the smallest normal the significand keeps fewer bits.
  const int dropped = 64 + (field < 1 ? 1 - field : 0);
  // These stay 0 and false when dropped exceeds 128: the value is below half the smallest
  // subnormal and becomes a signed zero.
  std::uint64_t kept = 0;
  bool up = false;
  if (dropped == 64) {
    kept = v.high;
    up = v.low > leading_bit || (v.low == leading_bit && (kept & 1) != 0);
  } else if (dropped < 128) {
    const int n = dropped - 64;
    const std::uint64_t rest = v.high & ((std::uint64_t{1} << n) - 1);
    const std::uint64_t half = std::uint64_t{1} << (n - 1);
    kept = v.high >> n;
    // A half in the high word is a true tie just when the low word is 0; anything there, a sticky
    // bit included, puts the value above the half.
    up = rest > half || (rest == half && (v.low != 0 || (kept & 1) != 0));
  } else if (dropped == 128) {
    // The leading bit is worth exactly half the smallest subnormal, so a tie goes to the even 0
    // and anything more rounds up to 1.
    up = v.high > leading_bit || (v.high == leading_bit && v.low != 0);
  }
  if (up) {
    ++kept;
    // Happens when all 64 kept bits were 1, hence just for field >= 1: the value is the next power
    // of two, which may pass the largest finite exponent.
    if (kept == 0) {  // carried out of the significand
      return field + 1 >= infinity_field ? infinity(negative) : normal(negative, leading_bit, field + 1 - bias);
    }
  }
  if (field >= 1) {
    return from_fields(kept, static_cast<std::uint16_t>(field | sign_of(negative)));
  }
  // A subnormal; rounded up to 2^63 it is the smallest normal.
  return from_fields(kept, static_cast<std::uint16_t>(((kept & leading_bit) != 0 ? 1 : 0) | sign_of(negative)));
}

extended_real operator+(const extended_real& a, const extended_real& b) {
  const parts pa = unpack(a);
  const parts pb = unpack(b);
  if (pa.what == kind::nan || pb.what == kind::nan) {
    return propagate_nan(a, b);
  }
  if (pa.what == kind::infinity || pb.what == kind::infinity) {
    if (pa.what == kind::infinity && pb.what == kind::infinity && pa.negative != pb.negative) {
      return default_nan();
    }
    return pa.what == kind::infinity ? a : b;
  }
  if (pa.what == kind::zero || pb.what == kind::zero) {
    if (pa.what == kind::zero && pb.what == kind::zero) {
      // The sum of two zeros is negative just when both are.
      return zero(pa.negative && pb.negative);
    }
    return pa.what == kind::zero ? b : a;
  }
  // The larger magnitude first; both placed one bit below the top of 128
  // bits so that a sum cannot carry out.
  const bool a_larger = pa.exponent != pb.exponent ? pa.exponent > pb.exponent : pa.significand >= pb.significand;
  // Both significands are normalised, so the exponent decides and the significands matter just
  // when exponents tie. The order keeps the subtraction below from going negative and gives the
  // result its sign.
  const parts& big = a_larger ? pa : pb;
  const parts& small = a_larger ? pb : pa;
  const wide x = {big.significand >> 1, big.significand << 63};
  // The extra 1 matches the one-bit shift of x. Bits are lost just for shifts above 64, where the
  // exponents are far apart and a subtraction lowers the leading bit by at most one place; the
  // jammed bit then stays far below the rounding point.
  const wide y = shift_right_jamming({small.significand, 0}, 1 + big.exponent - small.exponent);
  if (big.negative == small.negative) {
    const wide sum = add(x, y);
    return extended_real::rounded(big.negative, sum.high, sum.low, big.exponent - 63);
  }
  const wide difference = subtract(x, y);
  if (difference.high == 0 && difference.low == 0) {
    return zero(false);
  }
  return extended_real::rounded(big.negative, difference.high, difference.low, big.exponent - 63);
}

extended_real operator*(const extended_real& a, const extended_real& b) {
  const parts pa = unpack(a);
  const parts pb = unpack(b);
  if (pa.what == kind::nan || pb.what == kind::nan) {
    return propagate_nan(a, b);
  }
  const bool negative = pa.negative != pb.negative;
  if (pa.what == kind::infinity || pb.what == kind::infinity) {
    if (pa.what == kind::zero || pb.what == kind::zero) {
      return default_nan();
    }
    return infinity(negative);
  }
  if (pa.what == kind::zero || pb.what == kind::zero) {
    return zero(negative);
  }
  // Exact, with 127 or 128 bits; rounded does the normalising.
  const wide product = multiply(pa.significand, pb.significand);
  return extended_real::rounded(negative, product.high, product.low, pa.exponent + pb.exponent);
}

extended_real operator/(const extended_real& a, const extended_real& b) {
  const parts pa = unpack(a);
  const parts pb = unpack(b);
  if (pa.what == kind::nan || pb.what == kind::nan) {
    return propagate_nan(a, b);
  }
  const bool negative = pa.negative != pb.negative;
  if (pa.what == kind::infinity) {
    return pb.what == kind::infinity ? default_nan() : infinity(negative);
  }
  if (pb.what == kind::infinity) {
    return zero(negative);
  }
  // Infinite dividends have returned above, so what remains is a finite value over zero, or 0 / 0.
  if (pb.what == kind::zero) {
    return pa.what == kind::zero ? default_nan() : infinity(negative);
  }
  if (pa.what == kind::zero) {
    return zero(negative);
  }
  const wide quotient = divide(pa.significand, pb.significand);
  // The 66 undoes the scaling by 2^66 in divide.
  return extended_real::rounded(negative, quotient.high, quotient.low, pa.exponent - pb.exponent - 66);
}

std::partial_ordering operator<=>(const extended_real& a, const extended_real& b) {
  if (a.is_nan() || b.is_nan()) {
    return std::partial_ordering::unordered;
  }
  const bool a_zero = a.significand() == 0;
  const bool b_zero = b.significand() == 0;
  if (a_zero && b_zero) {
    return std::partial_ordering::equivalent;
  }
  // The sign of a zero is ignored, so that -0 and +0 compare alike against other values too.
  const bool a_negative = a.is_negative() && !a_zero;
  const bool b_negative = b.is_negative() && !b_zero;
  if (a_negative != b_negative) {
    return a_negative ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  // Magnitudes order as their fields do: exponent field first, then significand.
  const int a_field = a.sign_exponent() & extended_real::exponent_mask;
  const int b_field = b.sign_exponent() & extended_real::exponent_mask;
  const std::partial_ordering magnitude =
      a_field != b_field ? a_field <=> b_field : a.significand() <=> b.significand();
  // Comparing 0 with the ordering swaps less and greater, since the larger magnitude is the
  // smaller negative value.
  return a_negative ? 0 <=> magnitude : magnitude;
}

double extended_real::to_double() const { return std::bit_cast<double>(narrow<53, 11>(*this)); }

float extended_real::to_float() const { return std::bit_cast<float>(static_cast<std::uint32_t>(narrow<24, 8>(*this))); }

std::int64_t extended_real::truncated() const {
  const parts p = unpack(*this);
  switch (p.what) {
    case kind::zero:
    case kind::nan:
      return 0;
    case kind::infinity:
      break;
    case kind::finite:
      // The leading bit weighs less than 1, so no whole part is left.
      if (p.exponent + 63 < 0) {
        return 0;
      }
      if (p.exponent + 63 < 63) {
        // The shift is between 1 and 63 here. For 2.5 the exponent is -62, and 0xA000000000000000
        // >> 62 is 2. Dropping bits of the magnitude before applying the sign truncates toward
        // zero for both signs.
        const auto magnitude = static_cast<std::int64_t>(p.significand >> -p.exponent);
        return p.negative ? -magnitude : magnitude;
      }
      break;
  }
  // Reached by infinities and by magnitudes of 2^63 or more; for -2^63 itself the lowest int64 is
  // the exact answer.
  return p.negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

}  // namespace numeric
