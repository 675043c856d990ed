#pragma once
// The rows of an import, read whole before anything is written.
//
// CSV as `list --format csv` writes it (RFC 4180, LF or CRLF line ends): a
// header line "number,name,age,day,month,year" or "name,age,day,month,year"
// (the number is not read: records are appended), then one person a row.
// Empty lines are skipped.
//
// JSON as `list --format json` writes it: an array of objects with the keys
// "name", "age", "day", "month", "year", and optionally "number" (not read)
// and "name_field" (the 40 bytes of the field in 80 hexadecimal digits,
// whose name must be "name"). Or JSON lines, as `list --format jsonl` and
// `jq -c '.[]'` write them: the same objects, each on a line of its own
// (an object may span lines; the next one starts on a new line; blank
// lines are skipped). The two are told apart by the first character that
// is not white space: '[' an array, '{' JSON lines. A byte-order mark
// before it is skipped, in JSON as in CSV.
//
// A name is read as name_text.hpp says and is at most 39 bytes, without a
// zero byte; it is refused, never cut. Age, day, month and year are whole
// decimal numbers from -32768 to 32767. A row that breaks a rule is refused
// with a line of its own and the reading goes on; input that cannot be read
// on (a JSON syntax error, a wrong CSV header) ends it.

#include <cstddef>
#include <string_view>

#include "personreg/record_bytes.hpp"

namespace personreg_file {

// Hears of each refused row: the line it starts on and why.
class row_listener {
 public:
  virtual void on_refused(std::size_t line, const char* why) = 0;

 protected:
  ~row_listener() = default;
};

// The records read, in a block from malloc that the holder frees.
struct import_rows {
  import_rows() = default;
  ~import_rows();
  import_rows(const import_rows&) = delete;
  import_rows& operator=(const import_rows&) = delete;

  personreg::record_bytes* records = nullptr;
  std::size_t count = 0;
  std::size_t capacity = 0;
  std::size_t refused = 0;
  bool out_of_memory = false;
};

// False when the input could not be read to its end (the listener has
// heard why) or memory ran out; the rows refused are counted in `rows`.
bool read_csv_rows(std::string_view text, import_rows& rows, row_listener& listener);
// JSON in either form, told apart as above.
bool read_json_rows(std::string_view text, import_rows& rows, row_listener& listener);
// One form only.
bool read_json_array_rows(std::string_view text, import_rows& rows, row_listener& listener);
bool read_json_lines_rows(std::string_view text, import_rows& rows, row_listener& listener);

// True when the input, read without a format named, is JSON: its first
// character that is not white space (after a byte-order mark) is '[' or '{'.
bool input_is_json(std::string_view text);

// The record of a person whose name's bytes and numbers are given (numbers
// as decimal text); `name_field`, when not null, is 80 hexadecimal digits.
// Null when it can be made, else why not.
const char* make_record(std::string_view name, const std::string_view (&numbers)[4], const std::string_view* name_field,
                        personreg::record_bytes& record);

}  // namespace personreg_file
