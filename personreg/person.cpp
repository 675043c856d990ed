#include "personreg/person.hpp"

#include <string_view>

#include "personreg/table_row.hpp"

namespace personreg {
namespace {

// A prompt goes to the output the reader is tied to, if it has one.
void prompt(const console::text_reader& s, std::string_view text) {
  if (console::text_writer* out = s.tie()) {
    *out << text;
  }
}

}  // namespace

console::text_reader& operator>>(console::text_reader& s, person& A) {
  read_person(s, A, nullptr);
  return s;
}

person_answer read_person(console::text_reader& s, person& A, console::report* on_cut) {
  person_answer first_failed = person_answer::none;
  const auto note = [&first_failed](bool read, person_answer answer) {
    if (!read && first_failed == person_answer::none) {
      first_failed = answer;
    }
  };
  prompt(s, "\n Input FIO: ");
  note(s.read_line(A.name, sizeof A.name), person_answer::name);
  if (on_cut != nullptr && s.line_cut()) {
    console::report_line(*on_cut, console::unchanged_status)
        << "the name was cut at 39 characters; the rest of its line is read as the next answer";
  }
  prompt(s, " Input age: ");
  note(s.read_int(A.age), person_answer::age);
  prompt(s, "Input Birgh (Day-Month-Year):  ");
  note(s.read_int(A.birgh[0]), person_answer::day);
  note(s.read_int(A.birgh[1]), person_answer::month);
  note(s.read_int(A.birgh[2]), person_answer::year);
  return first_failed;
}

console::text_writer& operator<<(console::text_writer& s, const person& A) {
  table_row(A).write_to(s);
  return s;
}

int person::istrue(numeric::widths::int16 d1, numeric::widths::int16 m1, numeric::widths::int16 y1,
                   numeric::widths::int16 d2, numeric::widths::int16 m2, numeric::widths::int16 y2) const {
  int howtrue = 0;
  if (birgh[0] >= d1 && birgh[1] >= m1 && birgh[2] >= y1 && birgh[0] <= d2 && birgh[1] <= m2 && birgh[2] <= y2) {
    howtrue = 1;
  }
  return howtrue;
}

}  // namespace personreg
