#pragma once
// The 48 bytes of a person in the data file, encoded and decoded field by
// field, so that every machine writes and reads the same bytes whatever its
// own byte order and layout:
//
//   bytes  0..39  name, 40 single-byte characters as they are
//   bytes 40..41  age      signed 16-bit, two's complement, low byte first
//   bytes 42..43  day      the same
//   bytes 44..45  month    the same
//   bytes 46..47  year     the same
//
// These are the bytes the register has always written: the memory image of
// the person on the little-endian 16-bit machine it was made for. Every
// size, offset and count of the record that a program uses is named here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/widths.hpp"
#include "personreg/person.hpp"

namespace personreg {

inline constexpr std::uint32_t record_size = 48;
using record_bytes = std::array<unsigned char, record_size>;

namespace record_layout {
inline constexpr std::size_t name = 0;
inline constexpr std::size_t name_size = 40;
// The longest name: the register keeps a zero byte after it in the field.
inline constexpr std::size_t longest_name = name_size - 1;
inline constexpr std::size_t age = 40;
inline constexpr std::size_t day = 42;
inline constexpr std::size_t month = 44;
inline constexpr std::size_t year = 46;
// The birth date's fields in the order of person::birgh.
inline constexpr std::size_t birth[3] = {day, month, year};
}  // namespace record_layout

// The person's fields where the record has them: a person is the image of
// its record.
static_assert(sizeof(person) == record_size);
static_assert(offsetof(person, name) == record_layout::name && sizeof person::name == record_layout::name_size);
static_assert(offsetof(person, age) == record_layout::age);
static_assert(offsetof(person, birgh) == record_layout::day);
static_assert(record_layout::year + 2 == record_size);

// The register's 16-bit counting (record_count in person_file.hpp): the
// file's length is taken as its low 16 bits, unsigned, so the longest file
// counted right is 65,535 bytes, which hold 1,365 whole records.
inline constexpr std::uint32_t most_bytes_counted = 0xFFFF;
inline constexpr std::uint32_t most_records_counted = most_bytes_counted / record_size;
static_assert(most_records_counted == 1365);

inline void put_int16(unsigned char* at, numeric::widths::int16 value) {
  const std::uint32_t bits = numeric::widths::bits_of(value);
  at[0] = static_cast<unsigned char>(bits & 0xFFu);
  at[1] = static_cast<unsigned char>((bits >> 8) & 0xFFu);
}

inline numeric::widths::int16 get_int16(const unsigned char* at) {
  return numeric::widths::wrap_to_16(static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8));
}

// The record of `p`.
inline record_bytes encode_record(const person& p) {
  record_bytes bytes;
  std::memcpy(bytes.data() + record_layout::name, p.name, sizeof p.name);  // single bytes: no order
  put_int16(bytes.data() + record_layout::age, p.age);
  for (std::size_t k = 0; k < 3; ++k) {
    put_int16(bytes.data() + record_layout::birth[k], p.birgh[k]);
  }
  return bytes;
}

// The person whose record is the 48 bytes at `bytes`. Made whole in a
// person of its own, then stored: `bytes` may not lie inside `p`, and the
// compiler need not allow for it.
inline void decode_record(const unsigned char* bytes, person& p) {
  person decoded;
  std::memcpy(decoded.name, bytes + record_layout::name, sizeof decoded.name);
  decoded.age = get_int16(bytes + record_layout::age);
  for (std::size_t k = 0; k < 3; ++k) {
    decoded.birgh[k] = get_int16(bytes + record_layout::birth[k]);
  }
  p = decoded;
}

}  // namespace personreg
