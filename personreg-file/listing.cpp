#include "personreg-file/listing.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "numeric/widths.hpp"
#include "personreg-file/decimal.hpp"
#include "personreg-file/name_text.hpp"
#include "personreg-file/record_source.hpp"
#include "personreg/record_bytes.hpp"

namespace regfile {

std::size_t shown_name_length(const unsigned char* field) {
  const void* zero = std::memchr(field, 0, 39);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - field) : 39;
}

bool field_is_name_and_zeros(const unsigned char* field) {
  const std::size_t shown = shown_name_length(field);
  if (shown == 39) {
    return field[39] == 0;
  }
  for (std::size_t k = shown; k < 40; ++k) {
    if (field[k] != 0) {
      return false;
    }
  }
  return true;
}

namespace {

constexpr std::size_t name_columns = 40;
constexpr char blanks[] = "                                        ";  // name_columns of them
constexpr char hex_digits[] = "0123456789abcdef";

struct fields {
  char text[longest_name_text(39)];
  std::size_t text_size;
  std::size_t columns;
  widths::int16 numbers[4];  // age, day, month, year
};

void read_fields(const unsigned char* record, fields& into) {
  into.text_size = name_to_text(record, shown_name_length(record), into.text, &into.columns);
  into.numbers[0] = reg::get_int16(record + reg::record_layout::age);
  for (std::size_t k = 0; k < 3; ++k) {
    into.numbers[k + 1] = reg::get_int16(record + reg::record_layout::birth + 2 * k);
  }
}

void put_right(console::text_writer& out, std::string_view item, int width) {
  out.set_width(width);
  out << item;
}

void write_text_row(console::text_writer& out, std::uint64_t number, const fields& f) {
  char digits[20];
  put_right(out, decimal(number, digits), 6);
  out << "  " << std::string_view(f.text, f.text_size);
  if (f.columns < name_columns) {
    out << std::string_view(blanks, name_columns - f.columns);
  }
  for (const widths::int16 value : f.numbers) {
    out.set_width(7);
    out << value;
  }
  out << "\n";
}

void write_csv_row(console::text_writer& out, std::uint64_t number, const fields& f) {
  char digits[20];
  out << decimal(number, digits) << ",";
  const std::string_view name(f.text, f.text_size);
  if (name.find_first_of(",\"") == std::string_view::npos) {
    out << name;
  } else {
    out << "\"";
    for (std::size_t from = 0;;) {
      const std::size_t quote = name.find('"', from);
      if (quote == std::string_view::npos) {
        out << name.substr(from);
        break;
      }
      out << name.substr(from, quote + 1 - from) << "\"";
      from = quote + 1;
    }
    out << "\"";
  }
  for (const widths::int16 value : f.numbers) {
    out << "," << value;
  }
  out << "\r\n";
}

void write_json_row(console::text_writer& out, std::uint64_t number, const fields& f,
                    const unsigned char* record, bool first) {
  static constexpr const char* keys[] = {", \"age\": ", ", \"day\": ", ", \"month\": ", ", \"year\": "};
  char digits[20];
  out << (first ? "  {\"number\": " : ",\n  {\"number\": ") << decimal(number, digits) << ", \"name\": \"";
  // The name's text holds no control character and no quote but '"'; each
  // backslash and quote is escaped once more for JSON.
  const std::string_view name(f.text, f.text_size);
  for (std::size_t from = 0;;) {
    const std::size_t special = name.find_first_of("\\\"", from);
    if (special == std::string_view::npos) {
      out << name.substr(from);
      break;
    }
    out << name.substr(from, special - from) << "\\";
    out << name.substr(special, 1);
    from = special + 1;
  }
  out << "\"";
  for (std::size_t k = 0; k < 4; ++k) {
    out << keys[k] << f.numbers[k];
  }
  if (!field_is_name_and_zeros(record)) {
    char hex[80];
    for (std::size_t k = 0; k < 40; ++k) {
      hex[2 * k] = hex_digits[record[k] >> 4];
      hex[2 * k + 1] = hex_digits[record[k] & 0xFu];
    }
    out << ", \"name_field\": \"" << std::string_view(hex, sizeof hex) << "\"";
  }
  out << "}";
}

}  // namespace

int list_records(const char* path, output_format format, run_streams& streams) {
  // Its block is big: in static storage, not on the stack.
  static record_source source;
  if (!source.open(path)) {
    streams.failure(path, "cannot open", source.error());
    return status_failure;
  }
  console::text_writer& out = streams.out;
  switch (format) {
    case output_format::text:
      out << "number  name                                        age    day  month   year\n";
      break;
    case output_format::csv:
      out << "number,name,age,day,month,year\r\n";
      break;
    case output_format::json:
      out << "[\n";
      break;
  }
  fields f;
  while (const unsigned char* record = source.next()) {
    read_fields(record, f);
    switch (format) {
      case output_format::text:
        write_text_row(out, source.count(), f);
        break;
      case output_format::csv:
        write_csv_row(out, source.count(), f);
        break;
      case output_format::json:
        write_json_row(out, source.count(), f, record, source.count() == 1);
        break;
    }
  }
  if (format == output_format::json) {
    out << (source.count() == 0 ? "]\n" : "\n]\n");
  }
  if (source.error() != 0) {
    streams.failure(path, "cannot read", source.error());
    return status_failure;
  }
  if (source.tail() != 0) {
    char tail_digits[20];
    char digits[20];
    streams.line(path) << "a torn tail of " << decimal(source.tail(), tail_digits)
                       << " bytes after record " << decimal(source.count(), digits)
                       << " is not listed (personreg-file repair cuts it)";
    streams.report.end_line();
    return status_findings;
  }
  return status_success;
}

}  // namespace regfile
