#pragma once
// The console's floating format: how a float is written.
//
// Zero (of either sign) is written 0. Otherwise a negative value gets a
// leading minus. With E the decimal exponent of the value's leading digit:
//   - E from -4 to 6, and magnitudes from 10,000,000 up to 16,777,215: fixed
//     notation with six digits after the point;
//   - otherwise scientific notation with seven significant digits: one digit,
//     the point, six digits, e, the exponent's sign and at least two digits
//     of the exponent of the rounded value.
// Rounding works on the float's exact decimal expansion, halves away from
// zero. Trailing zeros of the fraction, then a trailing point, are removed.
// Infinities are written inf and -inf, NaN nan.

#include <cstddef>
#include <string_view>

namespace numeric {

// Room for the longest text the format makes.
struct float_text {
  char chars[32];
};

// The text of `value`, held in `room`.
std::string_view format_float(float value, float_text& room);

}  // namespace numeric
