#pragma once
// One person of the register: full name, age and date of birth.
//
// A person is stored as the 48-byte record of the data file: the name in 40
// single-byte characters (at most 39 and a zero byte; what follows the zero
// byte means nothing), then age, day, month and year as signed 16-bit
// little-endian integers, encoded field by field (personreg/record_bytes.hpp)
// on every machine. No field is checked for range or plausibility. A person has no constructor: its fields hold nothing
// defined until the input operator or a record read fills them.
//
// operator>> writes the three prompts to the output tied to the reader and
// reads the name as a line (no white space skipped, at most 39 characters, a
// longer line's rest left unread), then age, day, month and year as whole
// numbers, each taking the low 16 bits. A failed read leaves its field as it
// was; on a failed reader the name becomes empty and the numbers stay. All
// prompts are written whatever fails.
//
// operator<< writes one table row: the name left-adjusted in 40 columns, the
// age in 7, then day, month and year each followed by one blank, and a line
// end. It switches left adjustment on for the writer and leaves it on. It does
// not flush: rows to a pipe or file go out in blocks. The row is laid out
// once (table_row.hpp) and handed to the writer whole; on a terminal it is
// passed on item by item, as the items' own writes would pass it on.

#include <type_traits>

#include "console/report.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "numeric/widths.hpp"

namespace personreg {

// `person`, `name`, `age`, `birgh` and `istrue` are the names the program's
// interface has always had, spelling included; they are kept as given.
struct person {
  char name[40];
  numeric::widths::int16 age;
  numeric::widths::int16 birgh[3];  // day, month, year

  // 1 when day, month and year each lie within their own bounds, d1..d2,
  // m1..m2 and y1..y2, both ends included; 0 otherwise. This is no test of
  // calendar order: each of the three is compared on its own.
  int istrue(numeric::widths::int16 d1, numeric::widths::int16 m1, numeric::widths::int16 y1, numeric::widths::int16 d2,
             numeric::widths::int16 m2, numeric::widths::int16 y2) const;
};

// A plain structure, with no hidden members, on every machine; its fields
// lie in the record's order and sizes (checked in record_bytes.hpp).
static_assert(std::is_trivially_copyable_v<person>);
static_assert(std::is_standard_layout_v<person>);

console::text_reader& operator>>(console::text_reader& s, person& A);

// The answers of a typed person, in the order they are read.
enum class person_answer { none, name, age, day, month, year };

// Reads a person exactly as operator>> does and tells the first answer that
// was not read (person_answer::none when all five were). A name line longer
// than the field (its first 39 characters are the name, the rest of the line
// is read as the next answer) is reported to `on_cut`, when given, before
// the age is asked for; the status is unchanged.
person_answer read_person(console::text_reader& s, person& A, console::report* on_cut);
console::text_writer& operator<<(console::text_writer& s, const person& A);

}  // namespace personreg
