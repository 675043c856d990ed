#pragma once
// Unsigned integers of up to 40,960 bits, with the few operations the exact
// decimal conversion needs: building from decimal digits, scaling by small
// factors, powers of 5 and powers of 2, division, and reading out bits.
//
// The limbs are held in the object, not on the heap: the programs allocate
// nothing for a number they read (and so link nothing of the C++ runtime's
// allocation and its exceptions). At 5 KiB a value is too big for the
// stack: the conversion keeps its values in memory its caller gives, and no
// operation here makes a temporary one. The largest value the conversion makes is
// below 2^39,900 (12,001 digits; 5^16,953; either shifted by 68 bits and
// normalised for the division); every operation asserts that its result
// fits.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace numeric {

class big_unsigned {
 public:
  static constexpr std::size_t capacity = 1280;  // limbs of 32 bits

  // Zero.
  big_unsigned() = default;
  // The value of 32-bit limbs, least significant first.
  explicit big_unsigned(std::span<const std::uint32_t> limbs);
  big_unsigned(const big_unsigned& other);
  big_unsigned& operator=(const big_unsigned& other);
  // this = the value of decimal digits (the characters 0 to 9 only).
  void assign_decimal(std::string_view digits);
  // this = value.
  void assign(std::uint32_t value);

  // The limbs, least significant first, with no zero limb at the top (none
  // at all for zero).
  std::span<const std::uint32_t> limbs() const { return {limbs_, size_}; }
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
  friend bool divide(big_unsigned& dividend, big_unsigned& divisor, big_unsigned& quotient);

  std::uint32_t limb(std::size_t i) const { return i < size_ ? limbs_[i] : 0; }
  void push_back(std::uint32_t limb);
  void trim();

  // limbs_[0 .. size_) hold the value; the rest is not read.
  std::uint32_t limbs_[capacity];
  std::size_t size_ = 0;
};

// quotient = floor(dividend / divisor), for a divisor that is not 0; true
// when a remainder was left. The dividend and the divisor are worked on in
// place (both are shifted, and the dividend holds what is left of it), so
// that the division needs no copies of them; all three are distinct.
bool divide(big_unsigned& dividend, big_unsigned& divisor, big_unsigned& quotient);

}  // namespace numeric
