#pragma once
// Decimal to extended precision, exactly: the conversion behind the float
// read.

#include <string_view>

#include "numeric/big_unsigned.hpp"
#include "numeric/extended_real.hpp"

namespace numeric {

// The values of one conversion, 15 KiB in all: too big for the stack, so
// the caller gives them, from memory of its own.
struct decimal_conversion_room {
  big_unsigned value;
  big_unsigned divisor;
  big_unsigned quotient;
};

// The value digits * 10^exponent, of the given sign, correctly rounded to
// the 64-bit significand (to nearest, ties to even). `digits` holds only the
// characters 0 to 9, any number of them; no digits make a zero of the sign.
// A value beyond the extended range is an infinity of its sign; one below
// half the smallest subnormal is a zero of its sign. `room` holds the
// conversion's values while it runs; what it held before does not matter.
extended_real decimal_to_extended(bool negative, std::string_view digits, long long exponent,
                                  decimal_conversion_room& room);

}  // namespace numeric
