#pragma once
// A float or double value rounded to its own type, at the step where it is
// made.
//
// Where the machine evaluates float and double arithmetic at a wider
// precision (FLT_EVAL_METHOD other than 0: the x87 unit of i386 keeps every
// intermediate at a 64-bit significand), a value the language calls a float
// may still carry the extra bits into the next step, even past a cast or an
// assignment; the compiler's options that would stop that are not available
// to C++ with the compilers the project supports. The value is then stored
// into memory of its type and read back, which rounds it to nearest, ties to
// even, as a float or double step must. Elsewhere every value already is
// its type, and the helper is the value itself.
//
// The calculator's float and double steps go through here; its extended
// steps (numeric/extended.hpp) stay extended.

#include <cfloat>
#include <type_traits>

namespace numeric {

template <class F>
inline F in_own_precision(F value) {
  static_assert(std::is_same_v<F, float> || std::is_same_v<F, double>);
#if FLT_EVAL_METHOD == 0
  return value;
#else
  const volatile F stored = value;
  return stored;
#endif
}

}  // namespace numeric
