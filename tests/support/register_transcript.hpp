#pragma once
// The register's standard output as the tests expect it, piece by piece:
// table rows, the prompts of the input loop, the listing, the pick, the
// table and the range prompts.

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/register_records.hpp"

namespace test_support::register_transcript {

inline std::string pad(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

// The table row of a person.
inline std::string row(const entry& e) {
  return pad(e.name, 40) + pad(std::to_string(e.age), 7) + std::to_string(e.day) + " " + std::to_string(e.month) + " " +
         std::to_string(e.year) + " \n";
}

inline std::string numbered(const std::vector<entry>& all, int first) {
  std::string text;
  for (std::size_t k = 0; k < all.size(); ++k) {
    text += pad(std::to_string(first + static_cast<int>(k)), 6) + row(all[k]);
  }
  return text;
}

inline const std::string person_prompts =
    "\n Input person information: \n Input FIO:  Input age: Input Birgh (Day-Month-Year):  ";
inline const std::string continue_prompt = "\n Continue input y/n ";

inline std::string typed(int persons) {
  std::string text;
  for (int k = 0; k < persons; ++k) {
    text += person_prompts + continue_prompt;
  }
  return text;
}

inline std::string listing(const std::vector<entry>& file) {
  return "\n In file " + std::to_string(file.size()) + "\n" + pad("NUM", 3) + pad("   NAME  ", 41) + pad(" AGE ", 8) +
         " Birgh \n" + numbered(file, 1) + "\n";
}

inline std::string pick(std::size_t n, const std::string& shown) {
  return "\n In file " + std::to_string(n) + " objects person's class\ninput number of couut object " + shown;
}

inline std::string table(const std::vector<entry>& file) {
  return "tablica\nNUM" + pad("   NAME  ", 42) + pad(" AGE ", 7) + "Birgh \n" + numbered(file, 0);
}

inline const std::string range_prompts =
    "\n Now we will sort your dynamic array by parameters Input range of date of birgh in format from -> to "
    "\n Input FROM Day \n Input FROM Month \n Input FROM Year \n Input TO Day \n Input TO Month "
    "\n Input TO Year ";

inline std::string rows(const std::vector<entry>& selected) {
  std::string text;
  for (const entry& e : selected) {
    text += row(e);
  }
  return text;
}

// What a user types for one person, then the answer to the continue
// question.
inline std::string typed_input(const entry& e, const std::string& answer) {
  return e.name + "\n" + std::to_string(e.age) + "\n" + std::to_string(e.day) + " " + std::to_string(e.month) + " " +
         std::to_string(e.year) + "\n" + answer;
}

// Six range bounds that every birth date passes.
inline const std::string everybody = "-32768 -32768 -32768 32767 32767 32767\n";

}  // namespace test_support::register_transcript
