/*
 * Parses CSV or JSON text in a single pass into fixed-size person records, appended to the
 * caller's import_rows. Both parsers only split the input: each hands the name's text to
 * name_from_text, then the name bytes and four number texts to make_record, and the outcome to
 * accept_or_refuse, so the rules for a person stand in one place. A null reason means success
 * throughout. A fault in one row becomes such a reason and reading goes on, while a fault in the
 * structure goes straight to the listener and makes the reader return false. Records accepted
 * before such a stop stay in the rows.
 */
#include "personreg-file/import_rows.hpp"

#include <cstdlib>
#include <cstring>

#include "numeric/widths.hpp"
#include "personreg-file/hex_digits.hpp"
#include "personreg-file/name_text.hpp"
#include "personreg-file/text_part.hpp"

namespace personreg_file {

// The block comes from realloc in push, so it goes back through free, which accepts the null of an
// import that stored nothing.
import_rows::~import_rows() { std::free(records); }

namespace {

// Appends by doubling: room for 256 records at first, then 512, 1024 and so on, so that copying
// stays cheap over a long import. The block may move, so a pointer into records does not outlast
// the next push.
bool push(import_rows& rows, const personreg::record_bytes& record) {
  if (rows.count == rows.capacity) {
    const std::size_t capacity = rows.capacity == 0 ? 256 : rows.capacity * 2;
    void* grown = std::realloc(rows.records, capacity * sizeof(personreg::record_bytes));
    // A failed realloc leaves the old block as it was; rows.records is therefore assigned only
    // after this test, and the records already read are still held and freed by the rows.
    if (grown == nullptr) {
      rows.out_of_memory = true;
      return false;
    }
    rows.records = static_cast<personreg::record_bytes*>(grown);
    rows.capacity = capacity;
  }
  rows.records[rows.count++] = record;
  return true;
}

// A whole decimal number in 16 bits, with an optional sign.
bool read_int16(std::string_view text, numeric::widths::int16& value) {
  // The value is written only on success. Signs alone and empty text are refused, leading zeros
  // are allowed, and "-0" gives 0.
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    at = 1;
  }
  if (at == text.size()) {
    return false;
  }
  std::uint32_t magnitude = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') {
      return false;
    }
    magnitude = magnitude * 10 + static_cast<std::uint32_t>(text[at] - '0');
    // Testing after each digit keeps the sum from overflowing however long the text is: the
    // magnitude is at most 32768 before a step, so at most 327689 after it.
    if (magnitude > 32768) {
      return false;
    }
  }
  // 32768 exists only as a negative number in 16 bits, so "-32768" passes and "32768" does not.
  if (magnitude == 32768 && !negative) {
    return false;
  }
  // Negation is done unsigned, where it is well defined: for "-32768", 0u - 32768 is 0xFFFF8000,
  // whose low 16 bits, 0x8000, are -32768.
  value = numeric::widths::wrap_to_16(negative ? 0u - magnitude : magnitude);
  return true;
}

}  // namespace

namespace {

// Why age, day, month or year is refused, in that order.
constexpr const char* number_problems[] = {
    "the age is no whole number from -32768 to 32767",
    "the day is no whole number from -32768 to 32767",
    "the month is no whole number from -32768 to 32767",
    "the year is no whole number from -32768 to 32767",
};

}  // namespace

// Checks and fills in one go, stopping at the first fault, so after a non-null result the record
// may be half filled and must not be used. The name is checked first, then name_field, then the
// numbers in order.
const char* make_record(std::string_view name, const std::string_view (&numbers)[4], const std::string_view* name_field,
                        personreg::record_bytes& record) {
  // Clearing first gives the name field its zero bytes after the name, as only name.size() bytes
  // are copied into it below.
  record.fill(0);
  if (name.size() > personreg::record_layout::longest_name) {
    return "the name is longer than 39 bytes";
  }
  if (std::memchr(name.data(), 0, name.size()) != nullptr) {
    return "the name holds a zero byte";
  }
  std::memcpy(record.data() + personreg::record_layout::name, name.data(), name.size());
  // With name_field given, its bytes replace the whole field, including what stands after the
  // name. This keeps leftover bytes behind the name's end, which the name alone cannot carry.
  if (name_field != nullptr) {
    if (name_field->size() != 2 * personreg::record_layout::name_size) {
      return "name_field is not 80 hexadecimal digits";
    }
    for (std::size_t k = 0; k < personreg::record_layout::name_size; ++k) {
      const int high = hex_value((*name_field)[2 * k]);
      const int low = hex_value((*name_field)[2 * k + 1]);
      if (high < 0 || low < 0) {
        return "name_field is not 80 hexadecimal digits";
      }
      // Two digits make a byte, the high one first: "4A" gives 4 * 16 + 10 = 74.
      record[personreg::record_layout::name + k] = static_cast<unsigned char>(high * 16 + low);
    }
    const std::size_t shown = shown_name_length(record.data() + personreg::record_layout::name);
    // The decoded field must show the same name as the one given, otherwise the two inputs
    // contradict each other. The lengths are compared first, so memcmp runs only over bytes that
    // both have.
    if (shown != name.size() || std::memcmp(record.data() + personreg::record_layout::name, name.data(), shown) != 0) {
      return "name_field does not begin with the name";
    }
  }
  // Age, day, month and year, in the order of `numbers`.
  static constexpr std::size_t number_fields[] = {personreg::record_layout::age, personreg::record_layout::day,
                                                  personreg::record_layout::month, personreg::record_layout::year};
  // number_fields, number_problems and `numbers` share one order; a change to one of them must be
  // made in all three, or values land in the wrong field or get the wrong message.
  for (std::size_t k = 0; k < 4; ++k) {
    numeric::widths::int16 value = 0;
    if (!read_int16(numbers[k], value)) {
      return number_problems[k];
    }
    personreg::put_int16(record.data() + number_fields[k], value);
  }
  return nullptr;
}

namespace {

// A name's text read back into its bytes; null, or why not.
const char* name_from_text(std::string_view text, unsigned char (&name)[personreg::record_layout::name_size],
                           std::size_t& size) {
  // The result is a byte count or a negative code. -1 is told apart as a bad escape; other
  // negative codes, and a count of 40 that fits the buffer but exceeds the longest name, are
  // reported as too long.
  const long got = text_to_name(text, name, sizeof name);
  if (got == -1) {
    return "a backslash in the name that is neither \\\\ nor \\xHH";
  }
  if (got < 0 || static_cast<std::size_t>(got) > personreg::record_layout::longest_name) {
    return "the name is longer than 39 bytes";
  }
  size = static_cast<std::size_t>(got);
  return nullptr;
}

// Each row that was read to its end goes through here, and only here does `refused` grow; faults
// that stop the reading are reported without being counted.
void accept_or_refuse(const char* why, const personreg::record_bytes& record, std::size_t line, import_rows& rows,
                      row_listener& listener) {
  if (why != nullptr) {
    ++rows.refused;
    listener.on_refused(line, why);
  } else {
    // The result is dropped on purpose of the flow: a failed push sets rows.out_of_memory, which
    // the reading loops test after each row.
    push(rows, record);
  }
}

// ---- CSV ----

constexpr std::size_t most_fields = 8;  // more make the row wrong in any case

// One parsed row, reused for the next. A field views either the input text or the row's own
// `unquoted` buffer, so it holds only until the next read_csv_row on the same row.
struct csv_row {
  std::string_view fields[most_fields];
  // Quoted fields, their quotes undoubled, in a buffer of the row's own.
  char unquoted[most_fields][longest_name_text(personreg::record_layout::name_size) + 1];
  std::size_t count = 0;
  // Set when a ninth field is met. Fields past the eighth are still scanned to find the row's end,
  // but not kept.
  bool too_many = false;
  // The first quoted field longer than its buffer (longer than any name's
  // text or number can be), or most_fields.
  std::size_t overlong = most_fields;
  const char* problem = nullptr;
};

// Reads one row from `at`; `at` then is past its line end, `line` counts
// the line ends met.
void read_csv_row(std::string_view text, std::size_t& at, std::size_t& line, csv_row& row) {
  row.count = 0;
  row.too_many = false;
  row.overlong = most_fields;
  row.problem = nullptr;
  // Each turn reads one field and the separator after it. A comma leads to another turn, so "a,"
  // yields two fields, the second empty; a line end or the end of the text returns.
  for (;;) {
    std::string_view field;
    if (at < text.size() && text[at] == '"') {
      std::size_t used = 0;
      // Null for fields beyond the last buffer: the quotes must still be followed, since a comma
      // or line end inside them does not end the field.
      char* into = row.count < most_fields ? row.unquoted[row.count] : nullptr;
      ++at;
      bool closed = false;
      while (at < text.size()) {
        char c = text[at++];
        if (c == '"') {
          // Two quotes in a row stand for one: "a""b" in the input gives a"b. A single one closes
          // the field.
          if (at < text.size() && text[at] == '"') {
            ++at;
          } else {
            closed = true;
            break;
          }
        } else if (c == '\n') {
          // A quoted field may run over several lines; they are counted here so that later rows
          // are still reported at their right line.
          ++line;
        }
        if (into != nullptr && used < sizeof row.unquoted[0]) {
          into[used] = c;
        }
        // Counts on past the buffer's end, so that the comparison below can tell a field that was
        // cut from one that just fits.
        ++used;
      }
      if (!closed) {
        row.problem = "a quoted field that does not end";
      } else if (used > sizeof row.unquoted[0] && row.overlong == most_fields) {
        row.overlong = row.count;
      }
      if (into != nullptr) {
        field = std::string_view(into, used < sizeof row.unquoted[0] ? used : sizeof row.unquoted[0]);
      }
      if (closed && at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r') {
        row.problem = "text after a quoted field";
      }
    } else {
      const std::size_t start = at;
      while (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r') {
        if (text[at] == '"' && row.problem == nullptr) {
          row.problem = "a quote in a field that is not quoted";
        }
        ++at;
      }
      field = text_part(text, start, at - start);
    }
    // Skip what a problem left on the line.
    if (row.problem != nullptr) {
      while (at < text.size() && text[at] != '\n') {
        ++at;
      }
    }
    if (row.count < most_fields) {
      row.fields[row.count++] = field;
    } else {
      row.too_many = true;
    }
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    // A carriage return belongs to the line end when a line feed or the end of the text follows.
    // Otherwise, as in "ab\rcd", the row gets a problem and the rest of its line is skipped.
    if (at < text.size() && text[at] == '\r') {
      ++at;
    }
    if (at < text.size() && text[at] == '\n') {
      ++at;
      ++line;
    } else if (at < text.size()) {
      row.problem = row.problem != nullptr ? row.problem : "a carriage return inside a field";
      while (at < text.size() && text[at] != '\n') {
        ++at;
      }
      if (at < text.size()) {
        ++at;
        ++line;
      }
    }
    return;
  }
}

// Header names must match exactly, in order and case, with no blanks around them; quoted names
// match too, as fields are compared after unquoting.
bool row_is(const csv_row& row, const char* const* names, std::size_t count) {
  if (row.count != count || row.too_many || row.problem != nullptr) {
    return false;
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (row.fields[k] != names[k]) {
      return false;
    }
  }
  return true;
}

// A row in static storage, its buffers hold a few KiB; at namespace scope,
// so that no guard of a local static is needed.
csv_row the_row;

// A line holding only "" counts as empty too; one holding blanks does not, and is refused for its
// number of fields.
bool is_empty_line(const csv_row& row) { return row.count == 1 && row.fields[0].empty() && row.problem == nullptr; }

// The byte-order mark some spreadsheets and editors write: its size at the
// start of `text`, or 0.
std::size_t byte_order_mark_size(std::string_view text) { return text_part(text, 0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first character that is not white space, after a byte-order mark;
// '\0' when there is none.
char first_character(std::string_view text) {
  for (std::size_t at = byte_order_mark_size(text); at < text.size(); ++at) {
    if (!is_json_blank(text[at])) {
      return text[at];
    }
  }
  return '\0';
}

}  // namespace

// Returning true means only that the end was reached; rows.refused tells whether rows were turned
// down on the way.
bool read_csv_rows(std::string_view text, import_rows& rows, row_listener& listener) {
  csv_row& row = the_row;
  static constexpr const char* numbered[] = {"number", "name", "age", "day", "month", "year"};
  std::size_t at = byte_order_mark_size(text);
  std::size_t line = 1;
  read_csv_row(text, at, line, row);
  // With the number column, the person's fields start one further on.
  std::size_t skip = 0;
  // Both headers are tested against one array: the shorter is the longer without its first name.
  // `skip` then serves as the index of the name's column.
  if (row_is(row, numbered, 6)) {
    skip = 1;
  } else if (!row_is(row, numbered + 1, 5)) {
    listener.on_refused(1, "the first line is not the header number,name,age,day,month,year");
    return false;
  }
  const std::size_t columns = 5 + skip;
  while (at < text.size()) {
    // Taken before the read, which moves `line` on past the row and any line ends quoted within
    // it.
    const std::size_t row_line = line;
    read_csv_row(text, at, line, row);
    if (is_empty_line(row)) {
      continue;
    }
    personreg::record_bytes record{};
    const char* why = row.problem;
    if (why == nullptr && (row.count != columns || row.too_many)) {
      why = skip == 1 ? "not the 6 fields number,name,age,day,month,year" : "not the 5 fields name,age,day,month,year";
    }
    // An overlong field was cut in its buffer, so it is refused before its text is read. An
    // overlong number column (index 0 when skip is 1) passes, as it is not used. For the others
    // the index finds the message: with skip 1, field 2 gives 2 - 1 - 1 = 0, the age.
    if (why == nullptr && row.overlong == skip) {
      why = "the name is longer than 39 bytes";
    } else if (why == nullptr && row.overlong > skip && row.overlong < columns) {
      why = number_problems[row.overlong - skip - 1];
    }
    unsigned char name[personreg::record_layout::name_size];
    std::size_t name_size = 0;
    if (why == nullptr) {
      why = name_from_text(row.fields[skip], name, name_size);
    }
    if (why == nullptr) {
      const std::string_view numbers[4] = {row.fields[skip + 1], row.fields[skip + 2], row.fields[skip + 3],
                                           row.fields[skip + 4]};
      why = make_record(std::string_view(reinterpret_cast<const char*>(name), name_size), numbers, nullptr, record);
    }
    accept_or_refuse(why, record, row_line, rows, listener);
    if (rows.out_of_memory) {
      return false;
    }
  }
  return true;
}

// ---- JSON ----

namespace {

// A cursor over the text, good for one pass. Methods that return false through `fail` have already
// told the listener and end the whole reading; take and read_hex4 return false silently and leave
// the report to their caller. Faults of a value alone are collected in read_object, which still
// reads to the closing brace so that the next object can be found.
class json_reader {
 public:
  json_reader(std::string_view text, import_rows& rows, row_listener& listener)
      : text_(text), rows_(rows), listener_(listener) {}

  bool read_array() {
    at_ = byte_order_mark_size(text_);
    skip_blank();
    if (!take('[')) {
      return fail("the input is not a JSON array");
    }
    skip_blank();
    if (take(']')) {
      return at_end();
    }
    for (;;) {
      if (!read_object()) {
        return false;
      }
      // read_object returns true even when its record could not be stored, so the flag needs its
      // own test.
      if (rows_.out_of_memory) {
        return false;
      }
      skip_blank();
      // After a comma another object must come: "[{...},]" fails at the bracket.
      if (take(',')) {
        skip_blank();
        continue;
      }
      if (take(']')) {
        return at_end();
      }
      return fail("expected , or ] after an object");
    }
  }

  // Objects, each beginning on a line of its own.
  bool read_lines() {
    at_ = byte_order_mark_size(text_);
    for (;;) {
      // Blank input gives no rows and no fault here.
      skip_blank();
      if (at_ == text_.size()) {
        return true;
      }
      if (text_[at_] != '{') {
        return fail("a JSON line that does not begin with an object");
      }
      if (!read_object() || rows_.out_of_memory) {
        return false;
      }
      // skip_blank would also swallow the line feed, and with it the proof that the next object
      // starts on a new line; hence this loop stops before it.
      while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) {
        ++at_;
      }
      if (at_ < text_.size() && text_[at_] != '\n') {
        return fail("text after an object on its line");
      }
    }
  }

 private:
  // The order matters twice: it is that of `names` in read_object, and the required keys run
  // without a gap from key_name to key_year.
  enum key { key_number, key_name, key_age, key_day, key_month, key_year, key_name_field, key_count };

  bool at_end() {
    skip_blank();
    return at_ == text_.size() || fail("text after the array");
  }

  bool fail(const char* why) {
    listener_.on_refused(line_, why);
    return false;
  }

  // The sole place where line_ advances. That suffices because a raw line feed inside a string is
  // a fault and numbers stop before one.
  void skip_blank() {
    while (at_ < text_.size() && is_json_blank(text_[at_])) {
      if (text_[at_] == '\n') {
        ++line_;
      }
      ++at_;
    }
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Writes one to four bytes at `used` without a check of room. For example, 0xE9 gives 0xC0 | 3 =
  // 0xC3, then 0x80 | 0x29 = 0xA9.
  static void put_utf8(std::uint32_t code, char* into, std::size_t& used) {
    if (code < 0x80) {
      into[used++] = static_cast<char>(code);
    } else if (code < 0x800) {
      into[used++] = static_cast<char>(0xC0 | (code >> 6));
      into[used++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      into[used++] = static_cast<char>(0xE0 | (code >> 12));
      into[used++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      into[used++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      into[used++] = static_cast<char>(0xF0 | (code >> 18));
      into[used++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      into[used++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      into[used++] = static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool read_hex4(std::uint32_t& code) {
    code = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_ == text_.size() || hex_value(text_[at_]) < 0) {
        return false;
      }
      code = code * 16 + static_cast<std::uint32_t>(hex_value(text_[at_++]));
    }
    return true;
  }

  // A string into `into` (room for `room` bytes; `used` may pass it, the
  // bytes past it dropped). `problem` gets a fault of the value that leaves
  // the syntax whole (a lone surrogate).
  bool read_string(char* into, std::size_t room, std::size_t& used, const char*& problem) {
    used = 0;
    if (!take('"')) {
      return fail("expected a string");
    }
    char bytes[4];
    for (;;) {
      if (at_ == text_.size()) {
        return fail("a string that does not end");
      }
      const char c = text_[at_++];
      std::size_t count = 0;
      if (c == '"') {
        return true;
      }
      // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
      // negative and be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        return fail("a control character in a string");
      }
      if (c != '\\') {
        bytes[count++] = c;
      } else {
        if (at_ == text_.size()) {
          return fail("a string that does not end");
        }
        const char e = text_[at_++];
        static constexpr char plain[] = "\"\\/bfnrt";
        static constexpr char meant[] = "\"\\/\b\f\n\r\t";
        // The position in `plain` picks the character in `meant`: n is at index 5, where the line
        // feed stands. strchr also finds the closing zero, so a zero byte in the input is excluded
        // separately below.
        const char* simple = std::strchr(plain, e);
        if (e != '\0' && simple != nullptr) {
          bytes[count++] = meant[simple - plain];
        } else if (e == 'u') {
          std::uint32_t code = 0;
          if (!read_hex4(code)) {
            return fail("a \\u escape without four hexadecimal digits");
          }
          if (code >= 0xD800 && code <= 0xDBFF && text_part(text_, at_, 2) == "\\u") {
            at_ += 2;
            std::uint32_t low = 0;
            if (!read_hex4(low)) {
              return fail("a \\u escape without four hexadecimal digits");
            }
            if (low >= 0xDC00 && low <= 0xDFFF) {
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              problem = "a lone surrogate in a string";
            }
          } else if (code >= 0xD800 && code <= 0xDFFF) {
            problem = "a lone surrogate in a string";
          }
          put_utf8(code, bytes, count);
        } else {
          return fail("an unknown escape in a string");
        }
      }
      for (std::size_t k = 0; k < count; ++k) {
        if (used < room) {
          into[used] = bytes[k];
        }
        ++used;
      }
    }
  }

  // A number's text as it stands (JSON's syntax), or else a fault.
  bool read_number(std::string_view& number) {
    const std::size_t start = at_;
    take('-');
    std::size_t digits = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      ++at_;
      ++digits;
    }
    if (digits == 0) {
      return fail("expected a string or a number");
    }
    while (at_ < text_.size() && (std::strchr("0123456789.eE+-", text_[at_]) != nullptr && text_[at_] != '\0')) {
      ++at_;  // a fraction or an exponent: no whole number, refused with the row
    }
    number = text_part(text_, start, at_ - start);
    return true;
  }

  // Reads a whole object before judging it. `why` keeps the first fault found, and later ones do
  // not replace it. The values view the local buffers or the input, so the record must be made
  // before returning.
  bool read_object() {
    const std::size_t object_line = line_;
    if (!take('{')) {
      return fail("expected an object");
    }
    static constexpr const char* names[key_count] = {"number", "name", "age", "day", "month", "year", "name_field"};
    bool seen[key_count] = {};
    std::string_view values[key_count];
    char name_text[longest_name_text(personreg::record_layout::name_size) + 1];
    // The spare byte makes excess visible: a longer value is cut to 81 characters, which
    // make_record refuses because it is not 80.
    char name_field[2 * personreg::record_layout::name_size + 1];
    const char* why = nullptr;
    skip_blank();
    if (!take('}')) {
      for (;;) {
        char key_text[16];
        std::size_t key_size = 0;
        const char* problem = nullptr;
        skip_blank();
        if (!read_string(key_text, sizeof key_text, key_size, problem)) {
          return false;
        }
        int found = -1;
        for (int k = 0; k < key_count; ++k) {
          // A key longer than its buffer was cut and can match no name; the size test also keeps
          // the view inside the buffer.
          if (key_size <= sizeof key_text && std::string_view(key_text, key_size) == names[k]) {
            found = k;
          }
        }
        skip_blank();
        if (!take(':')) {
          return fail("expected : after a key");
        }
        skip_blank();
        if (at_ < text_.size() && text_[at_] == '"') {
          // Strings of other keys are read only to get past them. They may overwrite key_text, as
          // `found` already holds what was needed of the key.
          char* into = found == key_name ? name_text : found == key_name_field ? name_field : key_text;
          const std::size_t room = found == key_name         ? sizeof name_text
                                   : found == key_name_field ? sizeof name_field
                                                             : sizeof key_text;
          std::size_t size = 0;
          if (!read_string(into, room, size, problem)) {
            return false;
          }
          if (found == key_name || found == key_name_field) {
            values[found] = std::string_view(into, size < room ? size : room);
            if (size > room && found == key_name) {
              problem = "the name is longer than 39 bytes";
            }
          } else if (found >= 0 && why == nullptr) {
            why = "a number that is a string";
          }
        } else {
          std::string_view number;
          if (!read_number(number)) {
            return false;
          }
          if (found == key_name || found == key_name_field) {
            why = why != nullptr ? why : "a name that is not a string";
          } else if (found >= 0) {
            values[found] = number;
          }
        }
        // `problem` serves both the key and its value, so a lone surrogate in either refuses the
        // row, even under an unknown key.
        if (why == nullptr && problem != nullptr) {
          why = problem;
        }
        if (why == nullptr && found < 0) {
          why = "an unknown key (number, name, age, day, month, year, name_field)";
        }
        if (found >= 0) {
          // A repeated key has already overwritten the first value, but the row is refused, so
          // neither is used.
          if (seen[found] && why == nullptr) {
            why = "a key given twice";
          }
          seen[found] = true;
        }
        skip_blank();
        if (take(',')) {
          continue;
        }
        if (take('}')) {
          break;
        }
        return fail("expected , or } in an object");
      }
    }
    // number and name_field lie outside this range and may be absent. An empty object is refused
    // here.
    for (int k = key_name; k <= key_year; ++k) {
      if (!seen[k] && why == nullptr) {
        why = "a key missing (name, age, day, month and year are needed)";
      }
    }
    personreg::record_bytes record{};
    unsigned char name[personreg::record_layout::name_size];
    std::size_t name_size = 0;
    if (why == nullptr) {
      why = name_from_text(values[key_name], name, name_size);
    }
    if (why == nullptr) {
      const std::string_view numbers[4] = {values[key_age], values[key_day], values[key_month], values[key_year]};
      why = make_record(std::string_view(reinterpret_cast<const char*>(name), name_size), numbers,
                        seen[key_name_field] ? &values[key_name_field] : nullptr, record);
    }
    accept_or_refuse(why, record, object_line, rows_, listener_);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  import_rows& rows_;
  row_listener& listener_;
};

}  // namespace

bool read_json_array_rows(std::string_view text, import_rows& rows, row_listener& listener) {
  json_reader reader(text, rows, listener);
  return reader.read_array();
}

bool read_json_lines_rows(std::string_view text, import_rows& rows, row_listener& listener) {
  json_reader reader(text, rows, listener);
  return reader.read_lines();
}

// Blank input is refused here, as first_character gives '\0', whereas read_json_lines_rows accepts
// it as no rows.
bool read_json_rows(std::string_view text, import_rows& rows, row_listener& listener) {
  const char first = first_character(text);
  if (first == '{') {
    return read_json_lines_rows(text, rows, listener);
  }
  if (first != '[') {
    listener.on_refused(1, "the input is neither a JSON array nor JSON lines (objects)");
    return false;
  }
  return read_json_array_rows(text, rows, listener);
}

// Looks at one character and parses nothing, so true does not promise valid JSON; blank input
// gives false.
bool input_is_json(std::string_view text) {
  const char first = first_character(text);
  return first == '[' || first == '{';
}

}  // namespace personreg_file
