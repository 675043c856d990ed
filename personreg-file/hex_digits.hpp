#pragma once
// Hexadecimal digits both ways, for a name's bytes shown as hexadecimal
// text and read back from it: the lower-case digit of a value from 0 to 15,
// and the value of a digit of either case.

namespace personreg_file {

// hex_digits[v] is the digit of the value v, 0 to 15.
inline constexpr char hex_digits[] = "0123456789abcdef";

// The value of the hexadecimal digit `digit`, or -1 for any other character.
constexpr int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') {
    return digit - '0';
  }
  if (digit >= 'a' && digit <= 'f') {
    return digit - 'a' + 10;
  }
  if (digit >= 'A' && digit <= 'F') {
    return digit - 'A' + 10;
  }
  return -1;
}

}  // namespace personreg_file
