#pragma once
// Data files of the register as the tests make and check them: persons
// spelled out (and a few that several tests share), their 48-byte records,
// and a check that a file holds its original bytes followed by exactly the
// records appended.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

struct entry {
  std::string name;
  int age, day, month, year;
};

// Two persons already in a data file, with bytes a text mode would mangle
// (10, 13, 26, 255) in their records.
inline const std::vector<entry> stored_persons = {{"Old One", 10, 13, 26, -1}, {"Old\rTwo", 26, 10, 255, 2000}};

// Persons a test types: a name with a blank, one of 36 characters, a month
// 13, an ordinary one.
inline const std::vector<entry> typed_persons = {
    {"Ann Lee", 30, 1, 2, 1990},
    {"Bartholomew Featherstonehaugh-Smythe", 71, 31, 12, 1952},
    {"Cy", 5, 10, 13, 26},
    {"Dora Quist", 44, 7, 7, 1979},
};

// A signed 16-bit value in the record's byte order (little-endian).
inline std::string le16(int value) {
  const unsigned bits = static_cast<unsigned>(value) & 0xFFFFu;
  return {static_cast<char>(bits & 0xFFu), static_cast<char>(bits >> 8)};
}

// The 48-byte record of a person, with the bytes after the name zeroed.
inline std::string record(const entry& e) {
  std::string name = e.name;
  name.resize(40, '\0');
  return name + le16(e.age) + le16(e.day) + le16(e.month) + le16(e.year);
}

inline std::string records(const std::vector<entry>& all) {
  std::string bytes;
  for (const entry& e : all) {
    bytes += record(e);
  }
  return bytes;
}

// The file holds `before` byte for byte, then the records of `added`, each
// compared by what a reader relies on: the name up to its zero byte and the
// four numbers (the bytes after the name's zero byte carry no meaning).
inline ::testing::AssertionResult file_holds(const std::string& file, const std::string& before,
                                             const std::vector<entry>& added) {
  if (file.compare(0, before.size(), before) != 0) {
    return ::testing::AssertionFailure() << "the original bytes changed";
  }
  if (file.size() != before.size() + 48 * added.size()) {
    return ::testing::AssertionFailure() << "want " << before.size() + 48 * added.size() << " bytes, got "
                                         << file.size();
  }
  for (std::size_t k = 0; k < added.size(); ++k) {
    const std::string got = file.substr(before.size() + 48 * k, 48);
    const std::string want = record(added[k]);
    const std::size_t zero = got.find('\0');
    if (zero == std::string::npos || zero >= 40 || got.substr(0, zero) != added[k].name ||
        got.substr(40) != want.substr(40)) {
      return ::testing::AssertionFailure() << "added record " << k + 1 << " is not " << added[k].name;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test_support
