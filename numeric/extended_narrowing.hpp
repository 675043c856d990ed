#pragma once
// The narrowings out of the calculator's extended type: truncation toward
// zero to an integer width, and rounding to float (of an extended value, and
// of a double by way of it). With numeric/widths.hpp these are every
// conversion between widths that the programs make.

#include <cstdint>
#include <limits>

#include "numeric/extended.hpp"

namespace numeric::widths {

// A value of the calculator's extended type truncated toward zero to the
// integer type T, by the rule of the floating values in numeric/widths.hpp:
// saturating at T's ends, NaN giving 0.
template <class T>
T truncate_toward_zero(const numeric::extended& value) {
  if (value.is_nan()) {
    return 0;
  }
  if (value <= numeric::extended(static_cast<std::int32_t>(std::numeric_limits<T>::min()))) {
    return std::numeric_limits<T>::min();
  }
  if (value >= numeric::extended(static_cast<std::int32_t>(std::numeric_limits<T>::max()))) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(value.truncated());
}

// An extended-precision value rounded to the nearest float, ties to even, as
// IEEE arithmetic does: values whose rounding passes the largest finite float
// become infinities, NaN stays NaN.
inline float round_to_float(const numeric::extended& value) {
  if (value.is_nan()) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  return value.to_float();
}

// A double rounded to the nearest float, by the same rule.
inline float round_to_float(double value) { return round_to_float(numeric::extended(value)); }

}  // namespace numeric::widths
