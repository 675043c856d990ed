#pragma once
// The table row of a person, laid out once in memory and handed to the
// writer whole: the row of operator<<, and the numbered rows of the
// register's listing and table.

#include <cstddef>
#include <string_view>

#include "console/text_writer.hpp"
#include "numeric/widths.hpp"
#include "personreg/person.hpp"

namespace personreg {

// The table row of a person laid out in memory. No item is longer than its
// field (a name has at most 39 characters, a 16-bit number at most 6), so
// the fields start at fixed columns; the date's parts follow, each with its
// blank, then the line end.
//
// Hand-made for the register's instruction target, which bench/run-cost
// checks (a whole run over a full data file against cat of its output):
// writing each item through the writer, with its own field, cost that run
// several times what the target allows. bench/table_row_bench.cpp times one
// row.
//
// On a terminal the row is still passed on item by item, because the
// console passes every item on as soon as it is written there: a numbered
// row then costs 10 write calls (number, name, age, each part of the date
// and its blank, the line end) and a plain row 9, instead of 1 each, so
// each record costs a run on a terminal 20 write calls (its listing row and
// its table row), 29 when the filter shows it, which only a person reading
// the screen waits for.
class table_row {
 public:
  explicit table_row(const person& A);
  // The row after its number, left-adjusted in a field of 6: the numbered
  // rows of the register's listing and table.
  table_row(numeric::widths::int16 number, const person& A);

  std::string_view text() const { return std::string_view(chars_, size_); }

  // Writes the row with left adjustment on, as operator<< does: in one piece,
  // or on a terminal one item at a time (each field, each part of the date
  // and each blank, the line end), each passed on as it is written.
  void write_to(console::text_writer& s) const {
    s.set_width(0);
    s.set_left();
    if (s.is_terminal()) {
      write_items(s);
    } else {
      s << text();
    }
  }

 private:
  static constexpr std::size_t number_width = 6;
  static constexpr std::size_t name_width = 40;
  static constexpr std::size_t age_width = 7;
  // The fields, three parts of at most 6 characters with a blank each, the
  // line end; and room for the blanks laid down past a name of 39.
  static constexpr std::size_t room = number_width + 39 + name_width + age_width + 3 * 7 + 1;

  void lay_out(std::size_t start, const person& A);
  void write_items(console::text_writer& s) const;

  char chars_[room];
  bool numbered_ = false;
  std::size_t size_ = 0;
};

}  // namespace personreg
