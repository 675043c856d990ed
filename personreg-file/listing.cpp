#include "personreg-file/listing.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "numeric/decimal_text.hpp"
#include "numeric/widths.hpp"
#include "personreg-file/hex_digits.hpp"
#include "personreg-file/name_text.hpp"
#include "personreg-file/record_source.hpp"
#include "personreg/record_bytes.hpp"

namespace personreg_file {

bool field_is_name_and_zeros(const unsigned char* field) {
  static constexpr unsigned char zeros[personreg::record_layout::name_size] = {};
  const std::size_t shown = shown_name_length(field);
  return std::memcmp(field + shown, zeros, personreg::record_layout::name_size - shown) == 0;
}

namespace {

constexpr std::size_t name_columns = 40;

struct fields {
  char text[longest_name_text(personreg::record_layout::name_size)];
  std::size_t text_size;
  std::size_t columns;
  bool comma_or_quote;                // CSV quotes the field
  bool backslash_or_quote;            // JSON escapes these
  numeric::widths::int16 numbers[4];  // age, day, month, year
};

// The name's text (name_text.hpp) and what CSV and JSON must do with it.
void read_fields(const unsigned char* record, fields& into) {
  const shown_text name = shown_name_text(record, into.text);
  into.text_size = name.size;
  into.columns = name.columns;
  into.comma_or_quote = (name.marks & (text_has_comma | text_has_quote)) != 0;
  into.backslash_or_quote = (name.marks & (text_has_backslash | text_has_quote)) != 0;
  into.numbers[0] = personreg::get_int16(record + personreg::record_layout::age);
  for (std::size_t k = 0; k < 3; ++k) {
    into.numbers[k + 1] = personreg::get_int16(record + personreg::record_layout::birth[k]);
  }
}

// A row is put together here and handed to the writer whole, with none of
// the per-item work of a field width: the cost of a list is mostly this
// (bench/run-cost).
class row_text {
 public:
  // The longest row: a 20-digit number, a name's text of 156 bytes, its
  // name_field and the numbers with their keys.
  static constexpr std::size_t room = 512;

  void clear() { end_ = bytes_; }
  // Blanks over the row's first 256 bytes, for the aligned form: fields
  // then need no blanks of their own.
  void clear_to_blanks() {
    static constexpr char blank_row[256] = {
#define PERSONREG_FILE_BLANKS_16 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '
        PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16,
        PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16,
        PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16,
        PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16, PERSONREG_FILE_BLANKS_16,
#undef PERSONREG_FILE_BLANKS_16
    };
    std::memcpy(bytes_, blank_row, sizeof blank_row);
    end_ = bytes_;
  }
  template <std::size_t size>
  void add(const char (&literal)[size]) {
    std::memcpy(end_, literal, size - 1);
    end_ += size - 1;
  }
  void add(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void skip(std::size_t count) { end_ += count; }
  // `value` in decimal at the right of `width` columns already blank.
  void number_right(numeric::widths::int16 value, std::size_t width) {
    char digits[numeric::decimal_room];
    const std::size_t size = static_cast<std::size_t>(numeric::put_decimal(digits, value) - digits);
    end_ += width;
    std::memcpy(end_ - size, digits, size);
  }
  // `value` in decimal, as wide as it is.
  void number(numeric::widths::int16 value) { end_ = numeric::put_decimal(end_, value); }
  std::size_t size() const { return static_cast<std::size_t>(end_ - bytes_); }
  std::string_view text() const { return {bytes_, size()}; }

 private:
  char bytes_[room];
  char* end_ = bytes_;
};

// The record number in decimal, counted up in place: cheaper than writing
// each number anew.
class record_number {
 public:
  void next() {
    std::size_t at = sizeof digits_;
    while (at > start_ && digits_[at - 1] == '9') {
      digits_[--at] = '0';
    }
    if (at == start_) {
      digits_[--start_] = '1';
    } else {
      ++digits_[at - 1];
    }
  }
  std::string_view text() const { return {digits_ + start_, sizeof digits_ - start_}; }

 private:
  char digits_[20] = {};
  std::size_t start_ = sizeof digits_;
};

void write_text_row(row_text& row, const record_number& number, const fields& f) {
  row.clear_to_blanks();
  const std::string_view shown = number.text();
  if (shown.size() < 6) {
    row.skip(6 - shown.size());
  }
  row.add(shown);
  row.skip(2);
  row.add(std::string_view(f.text, f.text_size));
  if (f.columns < name_columns) {
    row.skip(name_columns - f.columns);
  }
  for (const numeric::widths::int16 value : f.numbers) {
    row.number_right(value, 7);
  }
  row.add("\n");
}

void write_csv_row(row_text& row, const record_number& number, const fields& f) {
  row.clear();
  row.add(number.text());
  row.add(",");
  const std::string_view name(f.text, f.text_size);
  if (!f.comma_or_quote) {
    row.add(name);
  } else {
    row.add("\"");
    for (const char c : name) {
      if (c == '"') {
        row.add("\"");
      }
      row.add(std::string_view(&c, 1));
    }
    row.add("\"");
  }
  for (const numeric::widths::int16 value : f.numbers) {
    row.add(",");
    row.number(value);
  }
  row.add("\r\n");
}

// The record's object, the same in the array and in JSON lines.
void add_json_object(row_text& row, const record_number& number, const fields& f, const unsigned char* record) {
  row.add("{\"number\": ");
  row.add(number.text());
  row.add(", \"name\": \"");
  // The name's text holds no control character; each backslash and quote
  // is escaped once more for JSON.
  const std::string_view name(f.text, f.text_size);
  if (!f.backslash_or_quote) {
    row.add(name);
  } else {
    for (const char c : name) {
      if (c == '\\' || c == '"') {
        row.add("\\");
      }
      row.add(std::string_view(&c, 1));
    }
  }
  row.add("\", \"age\": ");
  row.number(f.numbers[0]);
  row.add(", \"day\": ");
  row.number(f.numbers[1]);
  row.add(", \"month\": ");
  row.number(f.numbers[2]);
  row.add(", \"year\": ");
  row.number(f.numbers[3]);
  if (!field_is_name_and_zeros(record)) {
    char hex[2 * personreg::record_layout::name_size];
    for (std::size_t k = 0; k < personreg::record_layout::name_size; ++k) {
      hex[2 * k] = hex_digits[record[k] >> 4];
      hex[2 * k + 1] = hex_digits[record[k] & 0xFu];
    }
    row.add(", \"name_field\": \"");
    row.add(std::string_view(hex, sizeof hex));
    row.add("\"");
  }
  row.add("}");
}

void write_json_row(row_text& row, const record_number& number, const fields& f, const unsigned char* record,
                    bool first) {
  row.clear();
  if (first) {
    row.add("  ");
  } else {
    row.add(",\n  ");
  }
  add_json_object(row, number, f, record);
}

void write_json_line(row_text& row, const record_number& number, const fields& f, const unsigned char* record) {
  row.clear();
  add_json_object(row, number, f, record);
  row.add("\n");
}

}  // namespace

namespace {
// Its block comes from the block pool at its first read, neither on the
// stack nor in static storage; at namespace scope, so that no guard of a
// local static (and no C++ runtime) is needed.
record_source source;
}  // namespace

int list_records(const char* path, output_format format, run_streams& streams) {
  if (const system_floor::failure opened = source.open(path, &streams.report); opened.failed()) {
    streams.open_failure(opened);
    return system_failure_status;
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
    case output_format::jsonl:
      break;
  }
  fields f;
  row_text row;
  record_number number;
  while (const unsigned char* record = source.next()) {
    number.next();
    read_fields(record, f);
    switch (format) {
      case output_format::text:
        write_text_row(row, number, f);
        break;
      case output_format::csv:
        write_csv_row(row, number, f);
        break;
      case output_format::json:
        write_json_row(row, number, f, record, source.count() == 1);
        break;
      case output_format::jsonl:
        write_json_line(row, number, f, record);
        break;
    }
    out << row.text();
  }
  if (format == output_format::json) {
    out << (source.count() == 0 ? "]\n" : "\n]\n");
  }
  if (const system_floor::failure read = source.read_failure(); read.failed()) {
    streams.failure(read);
    return system_failure_status;
  }
  if (source.tail() != 0) {
    file_line(streams, path, refusal_status)
        << "a torn tail of " << source.tail() << " bytes after record " << source.count() << " is not listed ("
        << command_hint{path, "repair"} << " cuts it)";
    return refusal_status;
  }
  return unchanged_status;
}

}  // namespace personreg_file
