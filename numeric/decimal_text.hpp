#pragma once
// The decimal text of a whole number, as the console, the reports and the
// buffers of rows write it: a minus sign when the number is negative, then
// its digits, with no leading zeros.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/widths.hpp"

namespace numeric {

// The most characters put_decimal writes: a sign and ten digits for a
// 32-bit number, twenty digits for an unsigned 64-bit one.
inline constexpr std::size_t decimal_room = 11;
inline constexpr std::size_t wide_decimal_room = 20;

// The digits of `magnitude`, which has at most `most_digits`, at `at`; the
// end of the text. Numbers below 100 take a short way; longer ones are
// counted, then written from their last two digits back.
//
// Hand-made rather than std::to_chars for the register's instruction
// target, which bench/run-cost checks (a whole run over a full data file
// against cat of its output): with std::to_chars here that run missed the
// target, and std::to_chars was no faster per number.
template <std::size_t most_digits, typename unsigned_type>
inline char* put_digits(char* at, unsigned_type magnitude) {
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (magnitude < 10) {
    *at = static_cast<char>('0' + magnitude);
    return at + 1;
  }
  if (magnitude < 100) {
    std::memcpy(at, pairs + 2 * magnitude, 2);
    return at + 2;
  }
  std::size_t count = 3;
  // The bound wraps past 10^19 only once the count is at its most.
  for (std::uint64_t bound = 1000; count < most_digits && magnitude >= bound; bound *= 10) {
    ++count;
  }
  char* const end = at + count;
  char* digit = end;
  while (magnitude >= 100) {
    digit -= 2;
    std::memcpy(digit, pairs + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    std::memcpy(digit - 2, pairs + 2 * magnitude, 2);
  } else {
    digit[-1] = static_cast<char>('0' + magnitude);
  }
  return end;
}

// Writes the text of `value` at `at`, which has room for decimal_room
// characters, and returns the end of the text.
inline char* put_decimal(char* at, numeric::widths::int32 value) {
  std::uint32_t magnitude = numeric::widths::bits_of(value);
  if (value < 0) {
    *at++ = '-';
    magnitude = 0u - magnitude;
  }
  return put_digits<10>(at, magnitude);
}

// The same for a count, a size or a record number of any file, at `at`
// with room for wide_decimal_room characters.
inline char* put_decimal(char* at, std::uint64_t value) { return put_digits<wide_decimal_room>(at, value); }

}  // namespace numeric
