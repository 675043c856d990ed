#pragma once
// The steps of the calculator's arithmetic, one set for each element type,
// done exactly as the 16-bit machine does them.
//
//   - `long` (int32) and `int` (int16): every square, sum, product and
//     quotient in the width of the type, wrapping around; the values handed
//     to pow and atan are the integers as doubles; every result of pow, atan,
//     cos and sin that is stored in the type is truncated toward zero.
//   - `float`: squares, sums and quotients of the parts widened to extended
//     precision (64-bit significand), handed to pow and atan rounded to
//     double, and stored rounded to the nearest float; the product of the
//     moduli and the sum of the arguments in float.
//
// Extended precision is the calculator's extended type (numeric/extended.hpp);
// the double-precision pow, atan, cos and sin are called, never versions of
// a wider type.

#include <cassert>
#include <cmath>
#include <limits>

#include "numeric/extended.hpp"
#include "numeric/extended_narrowing.hpp"
#include "numeric/own_precision.hpp"
#include "numeric/widths.hpp"

namespace complexcalc {

template <class T>
struct element_arithmetic;

// The result of a double-precision library call, rounded to double where
// the machine returns it wider (numeric/own_precision.hpp).
inline double double_step(double value) { return numeric::in_own_precision(value); }

// int16 and int32 work alike; only their width differs.
template <class T>
struct integer_arithmetic {
  static T plus(T a, T b) { return numeric::widths::wrapping_add(a, b); }
  static T minus(T a, T b) { return numeric::widths::wrapping_sub(a, b); }
  static T times(T a, T b) { return numeric::widths::wrapping_mul(a, b); }

  static T sum_of_squares(T re, T im) { return plus(times(re, re), times(im, im)); }

  // A sum of squares that wrapped into the negative half of T has no root:
  // such an operand has no modulus.
  static bool has_modulus(T re, T im) { return sum_of_squares(re, im) >= 0; }

  // The truncated root of the sum of squares. Without a modulus the root is
  // NaN and the result 0; callers test has_modulus first.
  static T modulus(T re, T im) {
    assert(has_modulus(re, im));
    return numeric::widths::truncate_toward_zero<T>(
        double_step(std::pow(static_cast<double>(sum_of_squares(re, im)), 0.5)));
  }

  // The truncated arctangent of the imaginary part over the real part. With
  // a zero real part the quotient counts as an infinity of the imaginary
  // part's sign, whose truncated arctangent is 1 or -1; 0 over 0 gives 0.
  static T argument(T re, T im) {
    if (re == 0) {
      return im > 0 ? T{1} : (im < 0 ? T{-1} : T{0});
    }
    const T quotient = numeric::widths::wrapping_div(im, re);
    return numeric::widths::truncate_toward_zero<T>(double_step(std::atan(static_cast<double>(quotient))));
  }

  // modulus * cos(argument) and modulus * sin(argument), the products formed
  // in extended precision and truncated.
  static T polar_real(T modulus, T argument) {
    return numeric::widths::truncate_toward_zero<T>(
        numeric::extended(modulus) * numeric::extended(double_step(std::cos(static_cast<double>(argument)))));
  }
  static T polar_imaginary(T modulus, T argument) {
    return numeric::widths::truncate_toward_zero<T>(
        numeric::extended(modulus) * numeric::extended(double_step(std::sin(static_cast<double>(argument)))));
  }
};

template <>
struct element_arithmetic<numeric::widths::int32> : integer_arithmetic<numeric::widths::int32> {};
template <>
struct element_arithmetic<numeric::widths::int16> : integer_arithmetic<numeric::widths::int16> {};

template <>
struct element_arithmetic<float> {
  static float plus(float a, float b) { return numeric::in_own_precision(a + b); }
  static float minus(float a, float b) { return numeric::in_own_precision(a - b); }
  static float times(float a, float b) { return numeric::in_own_precision(a * b); }

  static numeric::extended sum_of_squares(float re, float im) {
    const numeric::extended r(re);
    const numeric::extended i(im);
    return r * r + i * i;
  }

  static bool has_modulus(float, float) { return true; }

  static float modulus(float re, float im) {
    return numeric::widths::round_to_float(double_step(std::pow(sum_of_squares(re, im).to_double(), 0.5)));
  }

  // With a zero real part the quotient is an infinity whose sign is that of
  // the division (a negative zero divides as one); 0 over 0 gives 0, not NaN.
  static float argument(float re, float im) {
    double quotient = 0;
    if (re == 0) {
      if (im == 0) {
        return 0.0f;
      }
      const bool negative = std::signbit(im) != std::signbit(re);
      quotient = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    } else {
      quotient = (numeric::extended(im) / numeric::extended(re)).to_double();
    }
    return numeric::widths::round_to_float(double_step(std::atan(quotient)));
  }

  static float polar_real(float modulus, float argument) {
    return numeric::widths::round_to_float(numeric::extended(modulus) *
                                           numeric::extended(double_step(std::cos(static_cast<double>(argument)))));
  }
  static float polar_imaginary(float modulus, float argument) {
    return numeric::widths::round_to_float(numeric::extended(modulus) *
                                           numeric::extended(double_step(std::sin(static_cast<double>(argument)))));
  }
};

}  // namespace complexcalc
