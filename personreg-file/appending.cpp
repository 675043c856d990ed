#include "personreg-file/appending.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "personreg-file/decimal.hpp"
#include "personreg-file/import_rows.hpp"
#include "personreg/locked_data_file.hpp"
#include "system/interrupted_retry.hpp"
#include "system/system_calls.hpp"

namespace regfile {

namespace system_calls = system_floor;
using system_floor::open_mode;
using system_floor::retry_interrupted;

namespace {

// Appends the records under one lock; the status.
int append_all(const char* path, const reg::record_bytes* records, std::size_t count, run_streams& streams) {
  reg::locked_data_file file;
  if (const reg::file_failure opened = file.open_locked(path, open_mode::write | open_mode::append, &streams.report);
      opened.failed()) {
    streams.open_failure(path, "cannot open for appending", opened);
    return status_failure;
  }
  if (file.name_gone()) {
    streams.line(path) << "removed or renamed while waiting for its lock; nothing was appended";
    streams.report.end_line(status_failure);
    return status_failure;
  }
  reg::appended_records outcome;
  if (reg::append_records(file, records, count, outcome)) {
    return status_success;
  }
  char digits[20];
  console::text_writer& line = streams.line(path);
  line << "nothing was appended: " << reason_text(outcome.error);
  if (outcome.piece_left) {
    line << " (what was written could not be cut back: " << decimal(outcome.written, digits)
         << " whole records of it, and what was written of the next, are left in the file)";
  }
  streams.report.end_line(status_failure);
  return status_failure;
}

// Reads all of `fd` into a block from malloc.
bool read_whole(int fd, char*& text, std::size_t& size, int& reason) {
  std::size_t capacity = 64 * 1024;
  text = static_cast<char*>(std::malloc(capacity));
  size = 0;
  if (text == nullptr) {
    reason = ENOMEM;
    return false;
  }
  for (;;) {
    if (size == capacity) {
      void* grown = std::realloc(text, capacity * 2);
      if (grown == nullptr) {
        reason = ENOMEM;
        return false;
      }
      text = static_cast<char*>(grown);
      capacity *= 2;
    }
    const system_floor::byte_count got =
        retry_interrupted([&] { return system_calls::read(fd, text + size, capacity - size); });
    if (got < 0) {
      reason = errno;
      return false;
    }
    if (got == 0) {
      return true;
    }
    size += static_cast<std::size_t>(got);
  }
}

class refusal_report final : public row_listener {
 public:
  refusal_report(const char* input, run_streams& streams) : input_(input), streams_(streams) {}
  void on_refused(std::size_t line, const char* why) override {
    char digits[20];
    streams_.line(input_) << "line " << decimal(line, digits) << ": " << why;
    streams_.report.end_line(status_findings);
  }

 private:
  const char* input_;
  run_streams& streams_;
};

}  // namespace

int add_person(const char* path, char* const* operands, std::size_t count, run_streams& streams) {
  if (count != 5) {
    streams.report.begin_line() << "add takes NAME AGE DAY MONTH YEAR (Try 'personreg-file --help')";
    streams.report.end_line(status_failure);
    return status_failure;
  }
  const std::string_view numbers[4] = {operands[1], operands[2], operands[3], operands[4]};
  reg::record_bytes record{};
  if (const char* why = make_record(operands[0], numbers, nullptr, record)) {
    streams.line(path) << "the person is refused: " << why;
    streams.report.end_line(status_findings);
    return status_findings;
  }
  return append_all(path, &record, 1, streams);
}

int import_persons(const char* path, const char* input, bool format_given, output_format format, run_streams& streams) {
  if (format_given && format == output_format::text) {
    streams.report.begin_line() << "import reads csv or json, not text";
    streams.report.end_line(status_failure);
    return status_failure;
  }
  const bool from_standard_input = std::strcmp(input, "-") == 0;
  const char* shown = from_standard_input ? "standard input" : input;
  int fd = 0;
  if (!from_standard_input) {
    fd = retry_interrupted(
        [&] { return system_calls::open_above_standard(input, open_mode::read | open_mode::close_on_exec); });
    if (fd < 0) {
      streams.failure(shown, "cannot open", errno);
      return status_failure;
    }
  }
  char* text = nullptr;
  std::size_t size = 0;
  int reason = 0;
  const bool read = read_whole(fd, text, size, reason);
  if (!from_standard_input) {
    system_calls::close(fd);
  }
  if (!read) {
    std::free(text);
    streams.failure(shown, "cannot read", reason);
    return status_failure;
  }
  // Without --format, an input that starts with '[' is JSON.
  std::size_t first = 0;
  while (first < size && (text[first] == ' ' || text[first] == '\t' || text[first] == '\n' || text[first] == '\r')) {
    ++first;
  }
  const bool json = format_given ? format == output_format::json : first < size && text[first] == '[';
  import_rows rows;
  refusal_report refusals(shown, streams);
  const std::string_view whole(text, size);
  const bool complete = json ? read_json_rows(whole, rows, refusals) : read_csv_rows(whole, rows, refusals);
  std::free(text);
  if (rows.out_of_memory) {
    streams.failure(shown, "cannot hold the rows", ENOMEM);
    return status_failure;
  }
  if (!complete || rows.refused != 0) {
    char digits[20];
    console::text_writer& line = streams.line(path);
    if (complete) {
      line << decimal(rows.refused, digits) << (rows.refused == 1 ? " row" : " rows") << " refused; ";
    }
    line << "nothing was imported";
    streams.report.end_line(status_findings);
    return status_findings;
  }
  return append_all(path, rows.records, rows.count, streams);
}

int create_data_file(const char* path, run_streams& streams) {
  const int fd = retry_interrupted(
      [&] { return system_calls::create_new_file(path, system_floor::new_file_access::as_umask_allows); });
  if (fd < 0) {
    const int reason = errno;
    const int status = reason == EEXIST ? status_findings : status_failure;
    streams.failure(path, "cannot create", reason, status);
    return status;
  }
  if (system_calls::close_with_interrupt_as_closed(fd) != 0) {
    streams.failure(path, "cannot close after creating", errno);
    return status_failure;
  }
  return status_success;
}

}  // namespace regfile
