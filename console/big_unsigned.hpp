#pragma once
// Unsigned integers of any size, with the few operations the exact decimal
// conversion needs: building from decimal digits, scaling by small factors,
// powers of 5 and powers of 2, division, and reading out bits.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace console {

class big_unsigned {
 public:
  // Zero.
  big_unsigned() = default;
  // The value of 32-bit limbs, least significant first.
  explicit big_unsigned(std::vector<std::uint32_t> limbs);
  // The value of decimal digits (the characters 0 to 9 only).
  static big_unsigned from_decimal(std::string_view digits);

  // The limbs, least significant first, with no zero limb at the top (none
  // at all for zero).
  const std::vector<std::uint32_t>& limbs() const { return limbs_; }
  std::size_t bit_length() const;

  // this = this * factor + addend
  void multiply_add(std::uint32_t factor, std::uint32_t addend);
  void multiply_by_power_of_5(long long power);
  void shift_left(std::size_t bits);
  // this = this / divisor (not 0); gives the remainder.
  std::uint32_t divide(std::uint32_t divisor);
  void set_lowest_bit();

  // True when any of the lowest `bits` bits is 1.
  bool any_below(std::size_t bits) const;
  // The 64 bits from bit `from` up.
  std::uint64_t bits_64(std::size_t from) const;

 private:
  std::uint32_t limb(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
  void trim();

  std::vector<std::uint32_t> limbs_;
};

struct big_quotient {
  big_unsigned quotient;
  bool inexact;  // a remainder was left
};

// floor(dividend / divisor), for a divisor that is not 0.
big_quotient divide(big_unsigned dividend, const big_unsigned& divisor);

}  // namespace console
