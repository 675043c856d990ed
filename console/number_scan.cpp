#include "console/number_scan.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace console {
namespace {

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of `base`, or -1.
constexpr int digit_value(int c, unsigned base) {
  int v = -1;
  if (is_digit(c)) {
    v = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  }
  return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

// Takes an optional sign; tells whether it was a minus.
bool take_sign(byte_source& in) {
  const int c = in.peek();
  if (c == '+' || c == '-') {
    in.advance();
    return c == '-';
  }
  return false;
}

scan_status missing_digit(const byte_source& in) {
  return in.ended() ? scan_status::end_of_input : scan_status::no_number;
}

// Takes the digits of `base` that follow, wrapping the value in 32 bits.
std::uint32_t take_digits(byte_source& in, unsigned base, std::uint32_t acc) {
  for (int d = digit_value(in.peek(), base); d >= 0; d = digit_value(in.peek(), base)) {
    acc = acc * base + static_cast<std::uint32_t>(d);
    in.advance();
  }
  return acc;
}

}  // namespace

void skip_white_space(byte_source& in) {
  while (is_white_space(in.peek())) {
    in.advance();
  }
}

scan_status scan_whole_number(byte_source& in, std::uint32_t& bits) {
  const bool negative = take_sign(in);
  if (!is_digit(in.peek())) {
    return missing_digit(in);
  }
  std::uint32_t magnitude = 0;
  if (in.peek() == '0') {
    in.advance();
    const int next = in.peek();
    if (next == 'x' || next == 'X') {
      in.advance();
      magnitude = take_digits(in, 16, 0);
    } else {
      magnitude = take_digits(in, 8, 0);
    }
  } else {
    magnitude = take_digits(in, 10, 0);
  }
  bits = negative ? 0u - magnitude : magnitude;
  return scan_status::ok;
}

namespace {

// The significant digits of a decimal number as it is scanned, kept short
// enough to convert but long enough to round exactly: past `kept_digits`
// significant digits only whether any further digit is nonzero matters, and
// it is kept as one sticky digit.
class decimal_digits {
 public:
  void add(int digit, bool after_point) {
    if (count_ == 0 && digit == 0) {
      if (after_point) {
        --exponent_;  // a leading zero of the fraction moves the point
      }
      return;
    }
    if (count_ < kept_digits) {
      text_[1 + count_] = static_cast<char>('0' + digit);
      ++count_;
      if (after_point) {
        --exponent_;
      }
    } else {
      sticky_ = sticky_ || digit != 0;
      if (!after_point) {
        ++exponent_;  // a dropped digit before the point still scales the value
      }
    }
  }
  void add_exponent(long long e) { exponent_ += e; }

  // The value, correctly rounded to extended precision.
  long double value(bool negative) {
    if (count_ == 0) {
      return negative ? -0.0L : 0.0L;
    }
    // Far beyond the extended range either way: no need to write the exponent out.
    if (exponent_ > 100000) {
      return negative ? -HUGE_VALL : HUGE_VALL;
    }
    if (exponent_ < -100000) {
      return negative ? -0.0L : 0.0L;
    }
    if (exactly_scaled()) {
      std::uint64_t whole = 0;
      for (std::size_t i = 1; i <= count_; ++i) {
        whole = whole * 10 + static_cast<std::uint64_t>(text_[i] - '0');
      }
      long double scale = 1.0L;
      for (long long i = exponent_ < 0 ? -exponent_ : exponent_; i > 0; --i) {
        scale *= 10.0L;
      }
      const long double magnitude = exponent_ < 0 ? static_cast<long double>(whole) / scale
                                                  : static_cast<long double>(whole) * scale;
      return negative ? -magnitude : magnitude;
    }
    // The text for strtold is written around the digits, in place: the sign
    // before them, the sticky digit and the exponent after them.
    text_[0] = '-';
    char* const first = negative ? text_ : text_ + 1;
    char* end = text_ + 1 + count_;
    if (sticky_) {
      *end++ = '1';
    }
    *end++ = 'e';
    end = std::to_chars(end, text_ + sizeof text_ - 1, exponent_ - (sticky_ ? 1 : 0)).ptr;
    *end = '\0';
    return std::strtold(first, nullptr);
  }

 private:
  // More than the decimal digits any midpoint between two extended-precision
  // values can need, so the sticky digit never changes a rounding.
  static constexpr std::size_t kept_digits = 12000;

  // Hand-tuned for the usual answers, short numbers: at most 19 digits
  // (below 2^64) scaled by at most 10^27 (5^27 is below 2^64) are both exact
  // in extended precision, so one multiplication or division rounds the value
  // exactly as strtold does. strtold and the text it needs cost about 900
  // instructions more per number, 3,500 in a calculator run, which reads four.
  bool exactly_scaled() const {
    return std::numeric_limits<long double>::digits >= 64 && count_ <= 19 && exponent_ >= -27 &&
           exponent_ <= 27;
  }

  // The sign's place, the kept digits, the sticky digit, "e", the exponent
  // (at most 100000 in size when it is written) and the closing zero byte.
  char text_[1 + kept_digits + 1 + 1 + 24 + 1];
  std::size_t count_ = 0;   // digits kept, from text_[1] on
  long long exponent_ = 0;  // value = digits * 10^exponent_
  bool sticky_ = false;
};

// The exponent's digits, saturated far beyond any exponent that can matter.
long long take_exponent_digits(byte_source& in) {
  long long e = 0;
  while (is_digit(in.peek())) {
    if (e < 1000000000) {
      e = e * 10 + (in.peek() - '0');
    }
    in.advance();
  }
  return e;
}

}  // namespace

scan_status scan_decimal_float(byte_source& in, long double& value) {
  const bool negative = take_sign(in);
  decimal_digits digits;
  bool any_digit = false;
  while (is_digit(in.peek())) {
    digits.add(in.peek() - '0', false);
    any_digit = true;
    in.advance();
  }
  if (in.peek() == '.') {
    in.advance();
    while (is_digit(in.peek())) {
      digits.add(in.peek() - '0', true);
      any_digit = true;
      in.advance();
    }
  }
  if (!any_digit) {
    return missing_digit(in);
  }
  if (in.peek() == 'e' || in.peek() == 'E') {
    in.advance();
    const bool negative_exponent = take_sign(in);
    if (!is_digit(in.peek())) {
      return missing_digit(in);
    }
    const long long e = take_exponent_digits(in);
    digits.add_exponent(negative_exponent ? -e : e);
  }
  value = digits.value(negative);
  return scan_status::ok;
}

}  // namespace console
