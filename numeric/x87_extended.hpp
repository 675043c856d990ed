#pragma once
// Extended precision in hardware: long double where it is the 80-bit
// extended format of the x87 unit, behind the interface of extended_real
// (numeric/extended_real.hpp), which gives the same value for every
// operation. NUMERIC_X87_EXTENDED tells whether the type exists here.

#include <cfloat>

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381
#define NUMERIC_X87_EXTENDED 1
#else
#define NUMERIC_X87_EXTENDED 0
#endif

#if NUMERIC_X87_EXTENDED

#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <limits>

#include "numeric/extended_real.hpp"
#include "numeric/own_precision.hpp"

namespace numeric {

class x87_extended {
 public:
  // Positive zero.
  constexpr x87_extended() = default;
  explicit x87_extended(float value) : value_(static_cast<long double>(value)) {}
  explicit x87_extended(double value) : value_(static_cast<long double>(value)) {}
  explicit x87_extended(std::int32_t value) : value_(static_cast<long double>(value)) {}
  // Exact: every 64-bit whole number fits the significand.
  explicit x87_extended(std::uint64_t value) : value_(static_cast<long double>(value)) {}
  // The same fields in memory: significand, then sign and exponent.
  explicit x87_extended(const extended_real& value) {
    const std::uint64_t significand = value.significand();
    const std::uint16_t sign_exponent = value.sign_exponent();
    std::memcpy(&value_, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<unsigned char*>(&value_) + sizeof significand, &sign_exponent, sizeof sign_exponent);
  }

  friend x87_extended operator+(x87_extended a, x87_extended b) { return of(a.value_ + b.value_); }
  friend x87_extended operator*(x87_extended a, x87_extended b) { return of(a.value_ * b.value_); }
  friend x87_extended operator/(x87_extended a, x87_extended b) { return of(a.value_ / b.value_); }
  friend std::partial_ordering operator<=>(x87_extended a, x87_extended b) { return a.value_ <=> b.value_; }
  friend bool operator==(x87_extended a, x87_extended b) { return a.value_ == b.value_; }

  double to_double() const { return narrowed<double>(value_); }
  float to_float() const { return narrowed<float>(value_); }

  // The value truncated toward zero; values beyond the int64 range saturate,
  // NaN gives 0.
  std::int64_t truncated() const {
    constexpr long double two_to_63 = 0x1p63L;
    if (std::isnan(value_)) {
      return 0;
    }
    if (value_ >= two_to_63) {
      return std::numeric_limits<std::int64_t>::max();
    }
    if (value_ <= -two_to_63) {
      return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value_);
  }

  bool is_nan() const { return std::isnan(value_); }
  long double value() const { return value_; }

 private:
  static x87_extended of(long double value) {
    x87_extended x;
    x.value_ = value;
    return x;
  }

  // Rounded to the nearest F, ties to even: values whose rounding passes the
  // largest finite F become infinities. The conversion itself is only made
  // for values in F's range, where it is defined, and its result is held to
  // F where the machine would keep it wider.
  template <class F>
  static F narrowed(long double value) {
    constexpr long double largest = static_cast<long double>(std::numeric_limits<F>::max());
    // Halfway between the largest finite F and the next power of two: from
    // here on the nearest F (ties to even) is the infinity.
    constexpr long double overflow_edge = sizeof(F) == sizeof(float) ? 0x1.ffffffp+127L : 0x1.fffffffffffff8p+1023L;
    if (value >= overflow_edge) {
      return std::numeric_limits<F>::infinity();
    }
    if (value <= -overflow_edge) {
      return -std::numeric_limits<F>::infinity();
    }
    if (value > largest) {
      return std::numeric_limits<F>::max();
    }
    if (value < -largest) {
      return -std::numeric_limits<F>::max();
    }
    return in_own_precision(static_cast<F>(value));
  }

  long double value_ = 0;
};

}  // namespace numeric

#endif
