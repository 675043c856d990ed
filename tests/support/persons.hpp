#pragma once
// Persons of the register's record type as the tests build and look at
// them: every one of the 48 bytes defined, so that a byte a read or a write
// leaves alone shows. Header-only: a test that includes it links the
// register's library.

#include <cstring>
#include <string>
#include <string_view>

#include "personreg/person.hpp"
#include "personreg/record_bytes.hpp"

namespace test_support {

// The name, a zero byte, then `filler` repeated over the rest of the name
// field (zeros when it is empty), and the four numbers.
inline personreg::person person_of(std::string_view name, std::string_view filler, numeric::widths::int16 age,
                                   numeric::widths::int16 day, numeric::widths::int16 month,
                                   numeric::widths::int16 year) {
  personreg::person p;
  std::memset(p.name, 0, sizeof p.name);
  std::memcpy(p.name, name.data(), name.size());
  for (std::size_t k = name.size() + 1; k < sizeof p.name && !filler.empty(); ++k) {
    p.name[k] = filler[k % filler.size()];
  }
  p.age = age;
  p.birgh[0] = day;
  p.birgh[1] = month;
  p.birgh[2] = year;
  return p;
}

// A person every byte of which is `byte`.
inline personreg::person person_of_bytes(unsigned char byte) {
  personreg::person p;
  std::memset(&p, byte, sizeof p);
  return p;
}

// The name up to its zero byte, or all 40 bytes when it has none.
inline std::string name_of(const personreg::person& p) { return std::string(p.name, strnlen(p.name, sizeof p.name)); }

// The person's 48 bytes, as the data file holds them (the same on every
// machine: the fields encoded as personreg/record_bytes.hpp says).
inline std::string image_of(const personreg::person& p) {
  const personreg::record_bytes bytes = personreg::encode_record(p);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace test_support
