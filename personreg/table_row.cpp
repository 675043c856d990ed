#include "personreg/table_row.hpp"

#include <cstring>

#include "numeric/decimal_text.hpp"

namespace personreg {
namespace {

// The characters of the name up to its zero byte. A field with no zero byte
// in its 40 bytes (only a damaged data file holds one) shows its first 39, as
// many as a name can have; nothing past the field is looked at.
std::string_view shown_name(const person& A) {
  const std::string_view field(A.name, sizeof A.name);
  const std::size_t zero = field.find('\0');
  return field.substr(0, zero == std::string_view::npos ? field.size() - 1 : zero);
}

}  // namespace

table_row::table_row(const person& A) { lay_out(0, A); }

table_row::table_row(numeric::widths::int16 number, const person& A) : numbered_(true) {
  std::memset(chars_, ' ', number_width);
  numeric::put_decimal(chars_, number);
  lay_out(number_width, A);
}

void table_row::lay_out(std::size_t start, const person& A) {
  char* at = chars_ + start;
  // The whole name field, then blanks from the end of the name over the rest
  // of it and the age field (and past them, where the date goes next), then
  // the age over its blanks: copies of fixed length.
  std::memcpy(at, A.name, name_width);
  std::memset(at + shown_name(A).size(), ' ', name_width + age_width);
  numeric::put_decimal(at + name_width, A.age);
  at += name_width + age_width;
  for (const numeric::widths::int16 part : A.birgh) {
    at = numeric::put_decimal(at, part);
    *at++ = ' ';
  }
  *at++ = '\n';
  size_ = static_cast<std::size_t>(at - chars_);
}

void table_row::write_items(console::text_writer& s) const {
  std::string_view rest = text();
  const auto put_field = [&s, &rest](std::size_t width) {
    s << rest.substr(0, width);
    rest.remove_prefix(width);
  };
  if (numbered_) {
    put_field(number_width);
  }
  put_field(name_width);
  put_field(age_width);
  // The date's parts, each with the blank after it, then the line end.
  while (rest.size() > 1) {
    const std::size_t blank = rest.find(' ');
    s << rest.substr(0, blank) << std::string_view(" ");
    rest.remove_prefix(blank + 1);
  }
  s << rest;
}

}  // namespace personreg
