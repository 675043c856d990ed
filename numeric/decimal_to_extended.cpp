#include "numeric/decimal_to_extended.hpp"

#include <cstddef>
#include <cstdint>

#include "numeric/big_unsigned.hpp"

namespace numeric {
namespace {

// The decimal exponents past which no digits can make a finite value, or a
// value that rounds to anything but zero: 10^4933 is above the largest
// finite value (about 1.19e4932), 10^-4952 below half the smallest
// subnormal (2^-16446, about 1.82e-4951).
constexpr long long overflow_exponent = 4933;
constexpr long long underflow_exponent = -4952;

// value * 2^exponent, rounded.
extended_real rounded(bool negative, const big_unsigned& value, long long exponent) {
  const std::size_t length = value.bit_length();
  if (length <= 128) {
    return extended_real::rounded(negative, value.bits_64(64), value.bits_64(0), static_cast<int>(exponent));
  }
  const std::size_t from = length - 128;
  const std::uint64_t sticky = value.any_below(from) ? 1u : 0u;
  return extended_real::rounded(negative, value.bits_64(from + 64), value.bits_64(from) | sticky,
                                static_cast<int>(exponent + static_cast<long long>(from)));
}

extended_real infinity(bool negative) {
  return extended_real::from_fields(extended_real::leading_bit, negative ? 0xFFFF : extended_real::exponent_mask);
}

extended_real zero(bool negative) { return extended_real::from_fields(0, negative ? extended_real::sign_bit : 0); }

}  // namespace

extended_real decimal_to_extended(bool negative, std::string_view digits, long long exponent,
                                  decimal_conversion_room& room) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    return zero(negative);
  }
  const std::size_t last = digits.find_last_not_of('0');
  exponent += static_cast<long long>(digits.size() - 1 - last);        // trailing zeros only scale
  digits = std::string_view(digits.data() + first, last - first + 1);  // first <= last: no check needed
  const auto count = static_cast<long long>(digits.size());
  if (count - 1 + exponent >= overflow_exponent) {
    return infinity(negative);
  }
  if (count + exponent <= underflow_exponent) {
    return zero(negative);
  }
  big_unsigned& value = room.value;
  value.assign_decimal(digits);
  if (exponent >= 0) {
    value.multiply_by_power_of_5(exponent);
    return rounded(negative, value, exponent);
  }
  // value / 10^k = value / 5^k * 2^-k: the quotient scaled by 2^shift to
  // 67 or 68 bits, enough to round it with the remainder as a sticky bit.
  const long long k = -exponent;
  big_unsigned& divisor = room.divisor;
  divisor.assign(1);
  divisor.multiply_by_power_of_5(k);
  const long long shift =
      67 - (static_cast<long long>(value.bit_length()) - static_cast<long long>(divisor.bit_length()));
  if (shift > 0) {
    value.shift_left(static_cast<std::size_t>(shift));
  } else {
    divisor.shift_left(static_cast<std::size_t>(-shift));
  }
  big_unsigned& quotient = room.quotient;
  if (divide(value, divisor, quotient)) {
    quotient.set_lowest_bit();  // a sticky bit below the 67 or 68 that count
  }
  return rounded(negative, quotient, -shift - k);
}

}  // namespace numeric
