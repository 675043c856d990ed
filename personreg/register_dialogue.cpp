#include "personreg/register_dialogue.hpp"

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "console/diagnostics.hpp"
#include "console/system_calls.hpp"
#include "numeric/widths.hpp"
#include "personreg/person.hpp"
#include "personreg/person_buffer.hpp"
#include "personreg/person_file.hpp"
#include "personreg/table_row.hpp"

namespace reg {
namespace {

using console::console_services;
using console::diagnostics;
using console::text_reader;
using console::text_writer;
using widths::int16;

// The reports of what went wrong with the data file, each naming its path,
// and with the persons typed; a read failure is reported once in a run.
class data_file_reporter final : public lock_wait_listener, public name_cut_listener {
 public:
  data_file_reporter(const char* path, diagnostics& report) : path_(path), report_(report) {}

  const char* path() const { return path_; }

  // "cannot open inform.dat for appending: <reason>"; for a file that is not
  // there, how to make an empty register, where that would work: in a
  // working directory that is there and may be written.
  void report_open_failure(const char* purpose, int reason) {
    text_writer& line = report_.begin_line();
    line << "cannot open " << path_ << " for " << purpose << ": " << reason_text(reason);
    if (reason == ENOENT && console::system_calls::working_directory_takes_files()) {
      line << " (an empty register is made with: touch " << path_ << ")";
    }
    report_.end_line();
  }

  // A read that failed with an error, not at the end of the file, is taken
  // for the end by the dialogue and reported once in the run.
  void report_read_failure(const person_in_file& infile) {
    if (infile.error() != 0 && !read_failure_reported_) {
      read_failure_reported_ = true;
      report_.begin_line() << "cannot read " << path_ << ": " << std::strerror(infile.error());
      report_.end_line();
    }
  }

  // A person typed in full that did not reach the file: the run ends with
  // status 2.
  void report_unsaved_person(const person_out_file& outfile) {
    text_writer& line = report_.begin_line();
    line << "the person was not saved in the data file: " << reason_text(outfile.error());
    if (outfile.piece_left()) {
      line << " (part of the record is left in the file)";
    }
    if (outfile.name_gone()) {
      line << " (" << path_ << " was removed or renamed; it is not made again)";
    }
    report_.end_line();
    report_.note_system_failure();
  }

  // A close that failed after the appends (a write the system had put off,
  // on a network file system or at a quota): what was appended may be lost.
  void report_close_failure(int reason) {
    report_.begin_line() << "cannot close " << path_ << " after appending: " << std::strerror(reason)
                         << " (the persons appended may be lost)";
    report_.end_line();
    report_.note_system_failure();
  }

  // A person whose answers were not all read. Tells the dialogue's status:
  // 1 when the input ended inside the person, else 0. A read error of
  // standard input was reported when it came; the end before a name is the
  // dialogue's normal end.
  int report_unread_person(person_answer failed, const text_reader& in) {
    if (failed == person_answer::none || failed == person_answer::name || in.read_error() != 0) {
      return 0;
    }
    if (in.input_ended()) {
      report_.begin_line() << "the input ended inside a person; the person was not saved";
      report_.end_line();
      return 1;
    }
    report_.begin_line() << answer_name(failed) << " was not a number; the person was not saved";
    report_.end_line();
    return 0;
  }

 private:
  void on_lock_wait() override {
    report_.begin_line() << "waiting for " << path_ << ", locked by another process";
    report_.end_line();
  }

  void on_name_cut() override {
    report_.begin_line() << "the name was cut at 39 characters; the rest of its line is read as the next answer";
    report_.end_line();
  }

  static const char* reason_text(int reason) {
    return reason == not_a_regular_file ? "not a regular file" : std::strerror(reason);
  }

  static const char* answer_name(person_answer answer) {
    switch (answer) {
      case person_answer::age:
        return "the age";
      case person_answer::day:
        return "the day of birth";
      case person_answer::month:
        return "the month of birth";
      default:
        return "the year of birth";
    }
  }

  const char* path_;
  diagnostics& report_;
  bool read_failure_reported_ = false;
};

// The heading over the listing (widths 41 and 8) or over the table (42 and
// 7).
void write_heading(text_writer& out, int name_width, int age_width, const char* birth_caption) {
  out << "NUM";
  out.set_width(name_width);
  // Left adjustment goes on here, with the listing's heading, and is never
  // switched off: every later field of the run, the row numbers and the
  // rows' own fields included, is left-adjusted.
  out.set_left();
  out << "   NAME  ";
  out.set_width(age_width);
  out << " AGE ";
  out << birth_caption << "\n";
}

// The record count of the open file, from the low 16 bits of its length.
int16 count_records(person_in_file& infile) { return record_count(end_position(infile.seek_to_end())); }

// Persons are typed and appended until the answer is not y. A person whose
// reads did not all succeed is not stored, and ends the loop; a person that
// did not reach the file is reported, and the loop goes on. Tells the
// dialogue's status: 1 when the input ended inside a person, else 0.
int input_loop(text_reader& in, text_writer& out, person_out_file& outfile, person_buffer& p,
               data_file_reporter& reporter) {
  char ch = 0;
  do {
    out << "\n Input person information: ";
    person_answer failed = person_answer::none;
    if (!p.load([&](person& typed) {
          failed = read_person(in, typed, &reporter);
          return failed == person_answer::none;
        })) {
      return reporter.report_unread_person(failed, in);
    }
    if (!outfile.append_record(p.current())) {
      reporter.report_unsaved_person(outfile);
    }
    out << "\n Continue input y/n ";
    if (!in.read_char(ch)) {
      return 0;
    }
    in.discard_char();
  } while (ch == 'y');
  return 0;
}

// Every record, numbered from 1, then a key. Hands on the listing counter's
// value after the listing, n + 1.
int16 list_file(person_in_file& infile, text_writer& out, person_buffer& p, data_file_reporter& reporter,
                console_services& services) {
  const int16 n = count_records(infile);
  out << "\n In file " << n << "\n";
  write_heading(out, 41, 8, " Birgh ");
  infile.rewind();
  for (int16 row_number = 1; row_number <= n; ++row_number) {
    if (!p.load([&infile](person& next) { return infile.read_next_record(next); })) {
      break;  // the file shrank under us, or a read failed: nothing more to list
    }
    table_row(row_number, p.current()).write_to(out);
  }
  reporter.report_read_failure(infile);
  services.wait_for_key();
  return widths::wrapping_add(n, int16{1});
}

// The record the user names by number, shown from the buffer, then a key.
// Hands on the record count it made.
int16 pick_record(person_in_file& infile, text_reader& in, text_writer& out, person_buffer& p,
                  data_file_reporter& reporter, int16 listing_counter, console_services& services) {
  const int16 n = count_records(infile);
  out << "\n In file " << n << " objects person's class\n"
      << "input number of couut object ";
  // The answer goes into the variable that counted the listing's rows: an
  // answer that is no number leaves it at n + 1, which is out of range and
  // so picks n / 2 below.
  int16 record_number = listing_counter;
  in.read_int(record_number);
  if (record_number < 0 || record_number > n) {
    record_number = widths::wrapping_div(n, int16{2});
  }
  // The file is opened anew and the open is not tested: a failed open reads
  // nothing below. 0, a result n / 2 of 0 and the numbers from 684 on name
  // no record (their offset is negative) and read nothing either: the buffer
  // is then shown as the listing, or the input loop, left it.
  infile.close();
  if (!infile.open_for_reading(reporter.path())) {
    reporter.report_open_failure("reading", infile.open_error());
  }
  p.load([&infile, record_number](person& picked) { return infile.read_record(record_number, picked); });
  reporter.report_read_failure(infile);
  if (p.holds_person()) {
    out << p.current();
  }
  services.wait_for_key();
  return n;
}

// The array of the table, straight from the C library, so that a failure is
// a null pointer and nothing else. The C++ runtime's nothrow new is built on
// its throwing new: when memory is that short, the exception it throws
// cannot be made either, and the run ends in std::terminate.
struct release_array {
  void operator()(person* array) const { std::free(array); }
};
using person_array = std::unique_ptr<person[], release_array>;

// Room for `count` persons, their bytes not initialised; a person needs no
// constructor, so malloc's bytes are persons (as new person[count] leaves
// them).
person_array make_person_array(std::size_t count) {
  static_assert(std::is_trivially_default_constructible_v<person> && std::is_trivially_destructible_v<person>);
  assert(count <= 32767);  // a record count: count * 48 cannot overflow
  return person_array(static_cast<person*>(std::malloc(count == 0 ? 1 : count * sizeof(person))));
}

// The array of persons the table loaded: elements 0 .. loaded - 1 were read
// from the file.
struct loaded_table {
  person_array Parray;
  int16 loaded = 0;
};

// All n records into a new array, written as a table numbered from 0. The
// array is the register's one allocation; when it cannot be made, one line
// says so, nothing of the table is written and the array is empty.
loaded_table load_table(person_in_file& infile, text_writer& out, int16 n, data_file_reporter& reporter,
                        diagnostics& report) {
  // n is a record count, never negative.
  const std::size_t count = widths::as_unsigned_16(n);
  loaded_table table{make_person_array(count), 0};
  if (table.Parray == nullptr) {
    report.begin_line() << "no memory for the table of " << n << " persons";
    report.end_line();
    return table;
  }
  out << "tablica\n";
  write_heading(out, 42, 7, "Birgh ");
  // A pick that read nothing left the stream failed; the table reads the
  // file from its start all the same.
  infile.clear_failure();
  infile.rewind();
  for (int16 index = 0; index < n; ++index) {
    person& element = table.Parray[static_cast<std::size_t>(index)];
    if (!infile.read_next_record(element)) {
      break;
    }
    table.loaded = widths::wrapping_add(index, int16{1});
    table_row(index, element).write_to(out);
  }
  reporter.report_read_failure(infile);
  return table;
}

// Reads the six bounds of the birth-date range and writes every loaded person
// that passes, in array order. Nothing is tested unless all six were read.
void filter_by_birth_date(text_reader& in, text_writer& out, const loaded_table& table) {
  int16 from_day = 0;
  int16 from_month = 0;
  int16 from_year = 0;
  int16 to_day = 0;
  int16 to_month = 0;
  int16 to_year = 0;
  out << "\n Now we will sort your dynamic array by parameters "
      << "Input range of date of birgh in format from -> to ";
  const struct {
    const char* prompt;
    int16& bound;
  } bounds[] = {
      {"\n Input FROM Day ", from_day}, {"\n Input FROM Month ", from_month}, {"\n Input FROM Year ", from_year},
      {"\n Input TO Day ", to_day},     {"\n Input TO Month ", to_month},     {"\n Input TO Year ", to_year},
  };
  bool all_read = true;
  for (const auto& b : bounds) {
    out << b.prompt;
    all_read = in.read_int(b.bound) && all_read;
  }
  if (!all_read) {
    return;
  }
  for (int16 i = 0; i < table.loaded; ++i) {
    const person& candidate = table.Parray[static_cast<std::size_t>(i)];
    if (candidate.istrue(from_day, from_month, from_year, to_day, to_month, to_year) != 0) {
      out << candidate;
    }
  }
}

}  // namespace

int run_register(text_reader& in, text_writer& out, text_writer& err, console_services& services,
                 const char* data_path) {
  diagnostics report(out, err, "personreg");
  report.watch_input(in);
  data_file_reporter reporter(data_path, report);
  person_out_file outfile;
  person_in_file infile;
  person_buffer p;

  // A failure to open the data file: the message, the reason on standard
  // error, a key, exit status 1.
  const auto open_failure = [&](const char* message, const char* purpose, int reason) {
    out << message;
    reporter.report_open_failure(purpose, reason);
    services.wait_for_key();
    return report.exit_status(1);
  };

  services.clear_screen();
  if (!outfile.open_for_appending(data_path)) {
    return open_failure("Opening file ERROR!!!!!", "appending", outfile.error());
  }
  outfile.set_lock_wait_listener(&reporter);
  const int input_status = input_loop(in, out, outfile, p, reporter);
  outfile.close();
  if (outfile.failed()) {
    reporter.report_close_failure(outfile.error());
  }

  if (!infile.open_for_reading(data_path)) {
    return open_failure("ERROR in file!!!!!", "reading", infile.open_error());
  }
  const int16 listing_counter = list_file(infile, out, p, reporter, services);
  infile.close();
  out << "\n";

  if (!infile.open_for_reading(data_path)) {
    return open_failure("ERROR in file!!!!!", "reading", infile.open_error());
  }
  const int16 n = pick_record(infile, in, out, p, reporter, listing_counter, services);
  const loaded_table table = load_table(infile, out, n, reporter, report);
  if (table.Parray != nullptr) {
    filter_by_birth_date(in, out, table);
  }
  infile.close();
  services.wait_for_key();
  // An input that ended inside a person ends the run with status 1, as the
  // calculator's; a table that could not be made, a person lost or a read
  // error of standard input with the status of a failure of the system,
  // after the rest of the run.
  if (table.Parray == nullptr) {
    report.note_system_failure();
  }
  return report.exit_status(input_status);
}

}  // namespace reg
