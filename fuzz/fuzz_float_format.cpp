// The floating format on every float: the first four bytes are the value's
// bit pattern.
//
// The text must have one of the format's forms: "nan", "inf", "-inf", "0"; or
// an optional minus, then fixed notation (a whole part without leading zeros,
// an optional point and one to six fraction digits, the last not 0) or
// scientific notation (one nonzero digit, an optional point and one to six
// digits, the last not 0, then e, the sign and two digits). Which notation is
// written follows from the decimal exponent E of the value's leading digit.
// Its value must be the float's exact decimal expansion (as the C library
// prints it) rounded, halves away from zero, to the sixth fraction digit in
// fixed notation and to the seventh significant digit in scientific
// notation; so reading the text back lands within half a unit of that digit.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "numeric/float_format.hpp"

namespace {

using fuzz_support::check;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal value as an integer mantissa and a power of ten, without
// trailing zeros in the mantissa.
struct decimal {
  std::uint64_t mantissa = 0;
  int exponent = 0;
  void normalise() {
    while (mantissa != 0 && mantissa % 10 == 0) {
      mantissa /= 10;
      ++exponent;
    }
  }
  bool operator==(const decimal&) const = default;
};

// What the text of a finite nonzero magnitude says, after its form is
// checked. `scientific` tells the notation and `written_exponent` the
// exponent after the e.
struct parsed_text {
  decimal value;
  bool scientific = false;
  int written_exponent = 0;
};

parsed_text parse_magnitude(std::string_view t) {
  parsed_text p;
  std::size_t i = 0;
  std::string digits;
  while (i < t.size() && is_digit(t[i])) {
    digits += t[i++];
  }
  check(!digits.empty());
  check(digits == "0" || digits[0] != '0');
  int fraction_digits = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) {
      digits += t[i++];
      ++fraction_digits;
    }
    check(fraction_digits >= 1 && fraction_digits <= 6);
    check(digits.back() != '0');
  }
  if (i < t.size() && t[i] == 'e') {
    p.scientific = true;
    check(digits.size() - static_cast<std::size_t>(fraction_digits) == 1 && digits[0] != '0');
    ++i;
    check(i < t.size() && (t[i] == '+' || t[i] == '-'));
    const bool negative = t[i++] == '-';
    check(t.size() - i == 2 && is_digit(t[i]) && is_digit(t[i + 1]));
    p.written_exponent = (t[i] - '0') * 10 + (t[i + 1] - '0');
    if (negative) {
      p.written_exponent = -p.written_exponent;
    }
    i = t.size();
  }
  check(i == t.size());
  check(digits.size() <= 19);
  p.value.mantissa = std::strtoull(digits.c_str(), nullptr, 10);
  p.value.exponent = (p.scientific ? p.written_exponent : 0) - fraction_digits;
  p.value.normalise();
  return p;
}

// The exact decimal expansion of a finite nonzero magnitude, from the C
// library: every float has at most 112 significant digits, and 120 digits
// after the point in %e show them all with no rounding.
struct expansion {
  std::string digits;  // the first is the leading digit
  int exponent = 0;    // the power of ten of the leading digit
};

expansion exact_expansion(float magnitude) {
  char text[160];
  std::snprintf(text, sizeof text, "%.120e", static_cast<double>(magnitude));
  expansion e;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (is_digit(*p)) {
      e.digits += *p;
    }
  }
  e.exponent = std::atoi(p + 1);
  return e;
}

// The expansion rounded to a multiple of 10^place, halves away from zero.
decimal rounded(const expansion& e, int place) {
  const int keep = e.exponent - place + 1;
  check(keep >= 1 && keep <= 18);
  decimal d;
  for (int k = 0; k < keep; ++k) {
    d.mantissa = d.mantissa * 10 + static_cast<std::uint64_t>(e.digits[static_cast<std::size_t>(k)] - '0');
  }
  if (e.digits[static_cast<std::size_t>(keep)] >= '5') {
    ++d.mantissa;
  }
  d.exponent = place;
  d.normalise();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  std::uint32_t bits = 0;
  std::memcpy(&bits, data, 4);
  const float value = std::bit_cast<float>(bits);

  numeric::float_text room;
  const std::string_view text = numeric::format_float(value, room);
  check(text.size() < sizeof room.chars);
  check(text.data() >= room.chars && text.data() + text.size() <= room.chars + sizeof room.chars);

  if (std::isnan(value)) {
    check(text == "nan");
    return 0;
  }
  if (value == 0.0f) {
    check(text == "0");
    return 0;
  }
  const bool negative = std::signbit(value);
  check(negative == (text[0] == '-'));
  const std::string_view body = negative ? text.substr(1) : text;
  if (std::isinf(value)) {
    check(body == "inf");
    return 0;
  }

  const float magnitude = std::fabs(value);
  const expansion exact = exact_expansion(magnitude);
  const bool fixed =
      (exact.exponent >= -4 && exact.exponent <= 6) || (magnitude >= 10'000'000.0f && magnitude <= 16'777'215.0f);
  const parsed_text parsed = parse_magnitude(body);
  check(parsed.scientific == !fixed);
  const int place = fixed ? -6 : exact.exponent - 6;
  const decimal expected = rounded(exact, place);
  check(parsed.value == expected);
  if (!fixed) {
    // The exponent of the rounded value: one more only when the rounding
    // carried into a new leading digit.
    check(parsed.written_exponent == exact.exponent ||
          (parsed.written_exponent == exact.exponent + 1 && parsed.value.mantissa == 1));
  }

  // Read back, the text lies within half a unit of the rounding place, give
  // or take the reading's own rounding at extended precision (a relative
  // 2^-64; 2^-60 leaves room for the subtraction).
  const long double back = std::strtold(std::string(text).c_str(), nullptr);
  const long double half_unit = 0.5L * std::pow(10.0L, static_cast<long double>(place));
  const long double error = std::fabs(back - static_cast<long double>(value));
  check(error <= half_unit + std::fabs(back) * 0x1p-60L);
  return 0;
}
