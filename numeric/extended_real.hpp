#pragma once
// Extended precision in software: a binary floating value with a 64-bit
// significand, laid out and rounded like the 80-bit extended format of the
// x87 unit, for machines whose long double is something else.
//
// The value is held as that format's two fields: the 64-bit significand with
// its explicit leading bit, and 16 bits of sign and biased exponent (bias
// 16383). Normal values have the leading bit set and an exponent field from 1
// to 32766; the field 0 holds zero and the subnormals (value = significand *
// 2^-16445); the field 32767 holds the infinities (significand 2^63) and NaN.
//
// Every operation gives the value the hardware gives in its default mode
// (64-bit precision, round to nearest, ties to even, exceptions masked):
//   - add, multiply and divide round the exact result once, to 64 bits, or to
//     the subnormal grid below 2^-16382; beyond the largest finite value the
//     result is an infinity of its sign, below half the smallest subnormal a
//     zero of its sign. An exact zero sum of opposite signs is +0.
//   - an invalid operation (inf - inf, 0 * inf, 0 / 0, inf / inf) gives the
//     default NaN (negative, significand 0xC000000000000000); a NaN operand
//     gives itself quietened, of two NaNs the quiet one, then the one with the
//     larger significand, then the positive one. Division of a nonzero value
//     by zero gives an infinity.
//   - a float, a double or an int32 is widened exactly (a NaN quietened).
//   - rounding to double or float is the IEEE rounding to nearest, ties to
//     even, with subnormals and overflow to infinity; a NaN keeps its sign
//     and the top bits of its payload.

#include <compare>
#include <cstdint>

namespace numeric {

class extended_real {
 public:
  // Positive zero.
  constexpr extended_real() = default;
  explicit extended_real(float value);
  explicit extended_real(double value);
  explicit extended_real(std::int32_t value);
  // Exact: every 64-bit whole number fits the significand.
  explicit extended_real(std::uint64_t value) : extended_real(rounded(false, 0, value, 0)) {}

  // The value with these two fields, as the hardware stores them in memory.
  static constexpr extended_real from_fields(std::uint64_t significand, std::uint16_t sign_exponent) {
    extended_real x;
    x.significand_ = significand;
    x.sign_exponent_ = sign_exponent;
    return x;
  }
  constexpr std::uint64_t significand() const { return significand_; }
  constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }

  // The value (high * 2^64 + low) * 2^exponent, rounded once. A value with
  // more bits than these 128 is passed as its leading 128 bits (high's top
  // bit set) with the lowest bit set when any dropped bit is 1.
  static extended_real rounded(bool negative, std::uint64_t high, std::uint64_t low, int exponent);

  friend extended_real operator+(const extended_real& a, const extended_real& b);
  friend extended_real operator*(const extended_real& a, const extended_real& b);
  friend extended_real operator/(const extended_real& a, const extended_real& b);

  // Ordered as numbers: zeros of both signs are equal, NaN is unordered.
  friend std::partial_ordering operator<=>(const extended_real& a, const extended_real& b);
  friend bool operator==(const extended_real& a, const extended_real& b) {
    return (a <=> b) == std::partial_ordering::equivalent;
  }

  double to_double() const;
  float to_float() const;

  // The value truncated toward zero; values beyond the int64 range saturate,
  // NaN gives 0.
  std::int64_t truncated() const;

  constexpr bool is_nan() const {
    return (sign_exponent_ & exponent_mask) == exponent_mask && significand_ != leading_bit;
  }
  constexpr bool is_negative() const { return (sign_exponent_ & sign_bit) != 0; }

  static constexpr std::uint16_t exponent_mask = 0x7FFF;
  static constexpr std::uint16_t sign_bit = 0x8000;
  static constexpr std::uint64_t leading_bit = std::uint64_t{1} << 63;

 private:
  std::uint64_t significand_ = 0;
  std::uint16_t sign_exponent_ = 0;
};

}  // namespace numeric
