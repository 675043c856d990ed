#pragma once
// A count or a record number in decimal, for the report lines: record
// numbers of files of any length go past the 16 bits of the register.

#include <cstdint>
#include <string_view>

namespace regfile {

inline std::string_view decimal(std::uint64_t value, char (&digits)[20]) {
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return {digits + at, sizeof digits - at};
}

}  // namespace regfile
