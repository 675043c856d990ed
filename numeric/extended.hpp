#pragma once
// The calculator's extended type: the 64-bit-significand precision in which
// the float path squares, adds, divides and multiplies its intermediates and
// reads a float answer before rounding it to float.
//
// Where long double is the x87 extended format the hardware does it
// (x87_extended, the faster of the two there); everywhere else, or when
// NUMERIC_SOFTWARE_EXTENDED is defined, the software type does
// (extended_real). Both give the same value for every operation.

#include "numeric/extended_real.hpp"
#include "numeric/x87_extended.hpp"

namespace numeric {

#if NUMERIC_X87_EXTENDED && !defined(NUMERIC_SOFTWARE_EXTENDED)
using extended = x87_extended;
#else
using extended = extended_real;
#endif

}  // namespace numeric
