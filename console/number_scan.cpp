#include "console/number_scan.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "console/block_pool.hpp"
#include "numeric/decimal_to_extended.hpp"

namespace console {

using numeric::decimal_to_extended;
using numeric::extended;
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
// it is kept as one sticky digit. The first few digits are kept in the
// object, on the stack: enough for the usual answers, which need nothing
// more. A number with more digits, or one that needs the exact conversion,
// takes a block of the pool (block_pool.hpp) for its digits (12 KiB of
// them) and the conversion's values (15 KiB), given back when the scan
// ends; neither is static storage nor on the stack.
class decimal_digits {
 public:
  decimal_digits() = default;
  ~decimal_digits() { block_pool::give_back(block_); }
  decimal_digits(const decimal_digits&) = delete;
  decimal_digits& operator=(const decimal_digits&) = delete;

  void add(int digit, bool after_point) {
    if (count_ == 0 && digit == 0) {
      if (after_point) {
        --exponent_;  // a leading zero of the fraction moves the point
      }
      return;
    }
    if (count_ < kept_digits) {
      if (count_ == short_room) {
        take_block();
      }
      digits_[count_++] = static_cast<char>('0' + digit);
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

  // The value, correctly rounded to extended precision. The sticky digit,
  // a 1 after the kept digits, stands for all the nonzero digits dropped.
  extended value(bool negative) {
    if (short_enough()) {
      return short_value(negative);
    }
    if (block_ == nullptr) {
      take_block();
    }
    numeric::decimal_conversion_room& room = *new (block_ + room_offset) numeric::decimal_conversion_room;
    if (!sticky_) {
      return extended(decimal_to_extended(negative, std::string_view(digits_, count_), exponent_, room));
    }
    digits_[count_] = '1';
    return extended(decimal_to_extended(negative, std::string_view(digits_, count_ + 1), exponent_ - 1, room));
  }

 private:
  // More than the decimal digits any midpoint between two extended-precision
  // values can need, so the sticky digit never changes a rounding.
  static constexpr std::size_t kept_digits = 12000;
  // The digits kept in the object: more than the short answers take.
  static constexpr std::size_t short_room = 24;
  // In the block: the kept digits and the sticky one, then the values.
  static constexpr std::size_t room_offset = (kept_digits + 1 + 63) / 64 * 64;
  static_assert(room_offset + sizeof(numeric::decimal_conversion_room) <= block_pool::block_size);
  static_assert(alignof(numeric::decimal_conversion_room) <= 64);

  // The usual answers: at most 19 digits (a whole number below 2^64) and a
  // power of ten of at most 27 either way (5^27 is below 2^64). Both are
  // exact in extended precision, so one product or quotient rounds the
  // value correctly, and the power of two is exact. Hand-tuned for the cost
  // of a calculator run (bench/run-cost): the exact conversion through big
  // integers costs far more for each of its four float answers.
  bool short_enough() const { return !sticky_ && count_ > 0 && count_ <= 19 && exponent_ >= -27 && exponent_ <= 27; }
  extended short_value(bool negative) const {
    std::uint64_t whole = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      whole = whole * 10 + static_cast<std::uint64_t>(digits_[i] - '0');
    }
    const std::uint64_t power =
        exponent_ < 0 ? static_cast<std::uint64_t>(-exponent_) : static_cast<std::uint64_t>(exponent_);
    std::uint64_t five = 1;
    for (std::uint64_t k = 0; k < power; ++k) {
      five *= 5;
    }
    const extended two(std::uint64_t{1} << power);
    const extended magnitude =
        exponent_ < 0 ? extended(whole) / extended(five) / two : extended(whole) * extended(five) * two;
    return negative ? magnitude * extended(std::int32_t{-1}) : magnitude;
  }

  // Moves the digits so far into a block of the pool.
  void take_block() {
    block_ = block_pool::take();
    char* const moved = reinterpret_cast<char*>(block_);
    std::memcpy(moved, digits_, count_);
    digits_ = moved;
  }

  char short_digits_[short_room];
  // The kept digits, in short_digits_ or at the start of block_.
  char* digits_ = short_digits_;
  unsigned char* block_ = nullptr;
  std::size_t count_ = 0;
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

scan_status scan_decimal_float(byte_source& in, extended& value) {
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
