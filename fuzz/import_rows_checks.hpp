#pragma once
// What the fuzz targets of the import's readers (CSV, a JSON array, JSON
// lines) check after each read of the fuzzer's bytes:
//   - every refused row is heard with a reason and a line of the input, in
//     order; a read that ends early hears exactly one more (the fault that
//     ended it), a read to the end none more;
//   - the records taken come back byte for byte when written as `list`
//     writes them (CSV for records whose name field is the name and zeros,
//     a JSON array and JSON lines for all) and read again by each reader,
//     with no row refused.
// The writers here are a plain model of `list`'s forms, written out once more
// so that the reading is checked against them and not against itself.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "personreg-file/import_rows.hpp"
#include "personreg-file/listing.hpp"
#include "personreg-file/name_text.hpp"
#include "personreg/record_bytes.hpp"

namespace fuzz_support {

class heard_rows final : public personreg_file::row_listener {
 public:
  void on_refused(std::size_t line, const char* why) override {
    check(why != nullptr && why[0] != '\0');
    check(line >= last_line);
    last_line = line;
    ++count;
  }
  std::size_t count = 0;
  std::size_t last_line = 1;
};

using reader_function = bool (*)(std::string_view, personreg_file::import_rows&, personreg_file::row_listener&);

inline std::vector<personreg::record_bytes> records_of(const personreg_file::import_rows& rows) {
  return {rows.records, rows.records + rows.count};
}

inline std::string number_text(const unsigned char* at) { return std::to_string(personreg::get_int16(at)); }

inline std::string numbers_csv(const personreg::record_bytes& r) {
  namespace record_layout = personreg::record_layout;
  return "," + number_text(r.data() + record_layout::age) + "," + number_text(r.data() + record_layout::day) + "," +
         number_text(r.data() + record_layout::month) + "," + number_text(r.data() + record_layout::year);
}

inline std::string name_text_of(const personreg::record_bytes& r) {
  char text[personreg_file::longest_name_text(personreg::record_layout::name_size)];
  const std::size_t size = personreg_file::name_to_text(r.data(), personreg_file::shown_name_length(r.data()), text);
  return {text, size};
}

inline std::string as_csv(const std::vector<personreg::record_bytes>& records) {
  std::string text = "number,name,age,day,month,year\r\n";
  std::size_t number = 0;
  for (const personreg::record_bytes& r : records) {
    // Quoted, as `list` does it, when the text holds a comma or a quote.
    const std::string plain = name_text_of(r);
    std::string name = plain;
    if (plain.find_first_of(",\"") != std::string::npos) {
      name = "\"";
      for (const char c : plain) {
        name += c == '"' ? std::string("\"\"") : std::string(1, c);
      }
      name += "\"";
    }
    text += std::to_string(++number) + "," + name + numbers_csv(r) + "\r\n";
  }
  return text;
}

inline std::string as_json_object(const personreg::record_bytes& r, std::size_t number) {
  namespace record_layout = personreg::record_layout;
  std::string name;
  for (const char c : name_text_of(r)) {
    if (c == '\\' || c == '"') {
      name += '\\';
    }
    name += c;
  }
  std::string text = "{\"number\": " + std::to_string(number) + ", \"name\": \"" + name + "\"";
  static constexpr const char* keys[] = {"age", "day", "month", "year"};
  static constexpr std::size_t at[] = {record_layout::age, record_layout::day, record_layout::month,
                                       record_layout::year};
  for (std::size_t k = 0; k < 4; ++k) {
    text += ", \"" + std::string(keys[k]) + "\": " + number_text(r.data() + at[k]);
  }
  if (!personreg_file::field_is_name_and_zeros(r.data())) {
    static constexpr char digits[] = "0123456789abcdef";
    text += ", \"name_field\": \"";
    for (std::size_t k = 0; k < record_layout::name_size; ++k) {
      text += digits[r[k] >> 4];
      text += digits[r[k] & 0xFu];
    }
    text += "\"";
  }
  return text + "}";
}

inline std::string as_json_array(const std::vector<personreg::record_bytes>& records) {
  std::string text = "[\n";
  for (std::size_t k = 0; k < records.size(); ++k) {
    text += (k == 0 ? "  " : ",\n  ") + as_json_object(records[k], k + 1);
  }
  return text + (records.empty() ? "]\n" : "\n]\n");
}

inline std::string as_json_lines(const std::vector<personreg::record_bytes>& records) {
  std::string text;
  for (std::size_t k = 0; k < records.size(); ++k) {
    text += as_json_object(records[k], k + 1) + "\n";
  }
  return text;
}

// `text` read by `read` gives exactly `records`, with no row refused.
inline void check_reads_back(reader_function read, const std::string& text,
                             const std::vector<personreg::record_bytes>& records) {
  personreg_file::import_rows rows;
  heard_rows heard;
  check(read(text, rows, heard));
  check(heard.count == 0 && rows.refused == 0);
  check(records_of(rows) == records);
}

// Reads `data` with `read` and checks it as this header's comment says.
inline void check_reader(reader_function read, const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  personreg_file::import_rows rows;
  heard_rows heard;
  const bool complete = read(text, rows, heard);
  check(!rows.out_of_memory);
  check(heard.count == rows.refused + (complete ? 0 : 1));
  std::size_t lines = 1;
  for (const char c : text) {
    lines += c == '\n' ? 1 : 0;
  }
  check(heard.last_line <= lines);
  check(rows.count <= size);  // every row takes bytes of its own

  const std::vector<personreg::record_bytes> records = records_of(rows);
  bool all_name_and_zeros = true;
  for (const personreg::record_bytes& r : records) {
    all_name_and_zeros = all_name_and_zeros && personreg_file::field_is_name_and_zeros(r.data());
  }
  if (all_name_and_zeros) {
    check_reads_back(personreg_file::read_csv_rows, as_csv(records), records);
  }
  check_reads_back(personreg_file::read_json_array_rows, as_json_array(records), records);
  check_reads_back(personreg_file::read_json_lines_rows, as_json_lines(records), records);
}

}  // namespace fuzz_support
