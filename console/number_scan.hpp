#pragma once
// The one scanner behind every numeric read of the console.
//
// Contract of every scan_* function: it starts at the cursor's next byte
// (white space is not skipped here), takes the bytes of one number and leaves
// the first byte that cannot continue the number unread.
//   - scan_status::ok: a number was read; its value is stored.
//   - scan_status::no_number: the bytes do not make a number (a letter, a lone
//     sign, a sign followed by a blank); nothing is stored. A sign already
//     taken stays taken.
//   - scan_status::end_of_input: the input ended before a number was complete
//     (nothing at all, or only a sign); nothing is stored.
// A number that runs up to the end of input is complete: that is `ok`, and the
// next scan meets the end.

#include <cstdint>

#include "console/byte_source.hpp"
#include "numeric/extended.hpp"

namespace console {

enum class scan_status { ok, no_number, end_of_input };

// Blank, tab, line end, carriage return, vertical tab, form feed.
constexpr bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Takes white space up to the first other byte or the end of input.
void skip_white_space(byte_source& in);

// A whole number: an optional sign directly followed by digits, in the base
// its first bytes give (0x or 0X hexadecimal, 0 and an octal digit octal,
// otherwise decimal; a 0 followed by anything else is the number 0, and an
// 0x followed by no hexadecimal digit is 0 with the x taken). The value is
// built in 32 bits, wrapping around, and stored as its bit pattern.
scan_status scan_whole_number(byte_source& in, std::uint32_t& bits);

// A decimal floating number: an optional sign, digits with an optional point
// and fraction (at least one digit in all), and an optional exponent (e or E,
// an optional sign, at least one digit). No hexadecimal form, no inf, no nan:
// those bytes end the number or make none. An e that is not followed by an
// exponent's digits makes no number. The value is converted at extended
// precision, correctly rounded; a value beyond the extended range is an
// infinity of its sign, one below it a zero of its sign.
scan_status scan_decimal_float(byte_source& in, numeric::extended& value);

}  // namespace console
