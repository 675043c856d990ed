#pragma once
// Decimal to extended precision, exactly: the conversion behind the float
// read.

#include <string_view>

#include "numeric/extended_real.hpp"

namespace numeric {

// The value digits * 10^exponent, of the given sign, correctly rounded to
// the 64-bit significand (to nearest, ties to even). `digits` holds only the
// characters 0 to 9, any number of them; no digits make a zero of the sign.
// A value beyond the extended range is an infinity of its sign; one below
// half the smallest subnormal is a zero of its sign.
extended_real decimal_to_extended(bool negative, std::string_view digits, long long exponent);

}  // namespace numeric
