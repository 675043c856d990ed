#include "person.hpp"

#include <string_view>

namespace reg {
namespace {

// A prompt goes to the output the reader is tied to, if it has one.
void prompt(const console::text_reader& s, std::string_view text) {
  if (console::text_writer* out = s.tie()) {
    *out << text;
  }
}

// The characters of the name up to its zero byte. A field with no zero byte
// in its 40 bytes (only a damaged data file holds one) shows its first 39, as
// many as a name can have; nothing past the field is looked at.
std::string_view shown_name(const person& A) {
  const std::string_view field(A.name, sizeof A.name);
  const std::size_t zero = field.find('\0');
  return field.substr(0, zero == std::string_view::npos ? field.size() - 1 : zero);
}

}  // namespace

console::text_reader& operator>>(console::text_reader& s, person& A) {
  prompt(s, "\n Input FIO: ");
  s.read_line(A.name, sizeof A.name);
  prompt(s, " Input age: ");
  s.read_int(A.age);
  prompt(s, "Input Birgh (Day-Month-Year):  ");
  s.read_int(A.birgh[0]);
  s.read_int(A.birgh[1]);
  s.read_int(A.birgh[2]);
  return s;
}

console::text_writer& operator<<(console::text_writer& s, const person& A) {
  s.set_width(40);
  s.set_left();
  s << shown_name(A);
  s.set_width(7);
  s << A.age;
  for (const widths::int16 part : A.birgh) {
    s << part << " ";
  }
  s << "\n";
  return s;
}

int person::istrue(widths::int16 d1, widths::int16 m1, widths::int16 y1, widths::int16 d2, widths::int16 m2,
                   widths::int16 y2) const {
  int howtrue = 0;
  if (birgh[0] >= d1 && birgh[1] >= m1 && birgh[2] >= y1 && birgh[0] <= d2 && birgh[1] <= m2 &&
      birgh[2] <= y2) {
    howtrue = 1;
  }
  return howtrue;
}

}  // namespace reg
