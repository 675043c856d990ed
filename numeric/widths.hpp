#pragma once
// The integer widths of the 16-bit machine the programs were made for, and
// every conversion into them that the programs make (the narrowings out of
// the extended type are beside it, in numeric/extended_narrowing.hpp).
//
// `int` is a signed 16-bit integer and `long` a signed 32-bit integer.
// Arithmetic on them wraps around in two's complement. To keep that free of
// undefined behaviour, wrapping arithmetic is done on unsigned values and
// converted back here; every conversion between the machine's integer widths
// (and from float and double to them) goes through here.

#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

namespace numeric::widths {

using int16 = std::int16_t;  // the machine's `int`
using int32 = std::int32_t;  // the machine's `long`

// The low 32 bits of a value, taken as a signed 32-bit number.
constexpr int32 wrap_to_32(std::uint32_t bits) { return static_cast<int32>(bits); }

// The low 16 bits of a value, taken as a signed 16-bit number.
constexpr int16 wrap_to_16(std::uint32_t bits) {
  return static_cast<int16>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

// The low 32 bits of a 64-bit value (a file position of the host), taken as a
// signed 32-bit number: the `long` that a position is told in.
constexpr int32 low_32_bits(std::int64_t value) {
  return wrap_to_32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu));
}

// The two's-complement bit pattern of a signed value, as 32 unsigned bits.
constexpr std::uint32_t bits_of(int32 value) { return static_cast<std::uint32_t>(value); }
constexpr std::uint32_t bits_of(int16 value) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(value)); }

// An unsigned 16-bit view of a signed 16-bit value (the record count divides
// the file length this way).
constexpr std::uint16_t as_unsigned_16(int16 value) { return static_cast<std::uint16_t>(value); }

// Wrapping arithmetic in the width of T (int16 or int32).
template <class T>
constexpr T wrap(std::uint32_t bits) {
  if constexpr (sizeof(T) == 2) {
    return wrap_to_16(bits);
  } else {
    return wrap_to_32(bits);
  }
}
template <class T>
constexpr T wrapping_add(T a, T b) {
  return wrap<T>(bits_of(a) + bits_of(b));
}
template <class T>
constexpr T wrapping_sub(T a, T b) {
  return wrap<T>(bits_of(a) - bits_of(b));
}
template <class T>
constexpr T wrapping_mul(T a, T b) {
  return wrap<T>(bits_of(a) * bits_of(b));
}

// Signed division truncating toward zero. The one quotient that does not fit
// (the most negative value divided by -1) wraps around to the most negative
// value. The divisor must not be 0.
template <class T>
constexpr T wrapping_div(T dividend, T divisor) {
  assert(divisor != 0);
  if (divisor == -1) {
    return wrap<T>(0u - bits_of(dividend));
  }
  return static_cast<T>(dividend / divisor);
}

// A floating value converted to the integer type T by truncation toward zero.
// Values outside T saturate at its ends and NaN gives 0, so the conversion is
// defined for every input; the programs only pass values that fit.
template <class T, class F>
constexpr T truncate_toward_zero(F value) {
  if (std::isnan(value)) {
    return 0;
  }
  if (value <= static_cast<F>(std::numeric_limits<T>::min())) {
    return std::numeric_limits<T>::min();
  }
  if (value >= static_cast<F>(std::numeric_limits<T>::max())) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(value);
}

}  // namespace numeric::widths
