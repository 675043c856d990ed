#include "personreg/register_dialogue.hpp"

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "console/diagnostics.hpp"
#include "numeric/widths.hpp"
#include "personreg/person.hpp"
#include "personreg/person_buffer.hpp"
#include "personreg/person_file.hpp"
#include "personreg/standard_streams_on_file.hpp"
#include "personreg/table_row.hpp"
#include "system/system_calls.hpp"

namespace personreg {
namespace {

using console::console_services;
using console::diagnostics;
using console::refusal_status;
using console::report_line;
using console::system_failure_status;
using console::text_reader;
using console::text_writer;
using console::unchanged_status;
using numeric::widths::int16;
using system_floor::failure;

// The one source of the name the program's reports carry (the out-of-memory
// line of runtime/ takes it from diagnostics).
constexpr const char* program_name = "personreg";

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

const char* answer_name(person_answer answer) {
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

// One run of the register: the streams, the data file's two streams, the
// person buffer, the table and the reports, with the phases as members. Its
// one big buffer is the data file's read block, inside person_in_file; that
// block goes where every block of the programs goes (docs/performance.md,
// "Cost rules"), so the session itself is a few hundred bytes.
class register_session final {
 public:
  register_session(text_reader& in, text_writer& out, text_writer& err, console_services& services, const char* path)
      : in_(in),
        out_(out),
        services_(services),
        // 1 over 2, as the manual page says.
        report_(out, in, err, services, program_name, console::status_precedence::refusal_first),
        path_(path) {}
  register_session(const register_session&) = delete;
  register_session& operator=(const register_session&) = delete;

  int run();

 private:
  // The phases, in the order of a run.
  void input_loop();
  int16 list_file();
  int16 pick_record(int16 listing_counter);
  bool load_table(int16 n);
  void filter_by_birth_date();

  // A failure to open the data file: the message, the reason on standard
  // error, a key, exit status 1.
  int refuse_open(const char* message, const char* purpose, const failure& failed);
  void report_open_failure(const char* purpose, const failure& failed, int status);
  void report_read_failure(const failure& failed);
  void report_append(const appended& done);
  void report_unread_person(person_answer failed);
  int16 count_records();

  text_reader& in_;
  text_writer& out_;
  console_services& services_;
  diagnostics report_;
  const char* path_;
  person_out_file outfile_;
  person_in_file infile_;
  person_buffer p_;
  // The table's array; elements 0 .. loaded_ - 1 were read from the file.
  person_array Parray_;
  int16 loaded_ = 0;
  // Said once in a run.
  bool read_failure_reported_ = false;
  bool torn_tail_reported_ = false;
};

int register_session::run() {
  // Before the first byte: a standard output that is the data file gets
  // nothing at all (as a copy refuses to write its input into itself), and
  // a standard error that is the data file gets no report line.
  const standard_streams_on_file on_file = standard_streams_on(path_);
  if (on_file.errors) {
    report_.keep_lines_off_errors();
  }
  if (on_file.output) {
    report_line(report_, system_failure_status)
        << "standard output is " << path_ << "; the dialogue is not written into the register";
    return report_.exit_status();
  }

  services_.clear_screen();
  outfile_.set_report(&report_);
  if (const failure failed = outfile_.open_for_appending(path_); failed.failed()) {
    return refuse_open("Opening file ERROR!!!!!", "appending", failed);
  }
  input_loop();
  if (const failure failed = outfile_.close(); failed.failed()) {
    // A write the system had put off (a network file system, a quota).
    report_line(report_, system_failure_status)
        << failed.what << " " << failed.file << " after appending: " << system_floor::reason_text(failed)
        << " (the persons appended may be lost)";
  }

  if (const failure failed = infile_.open_for_reading(path_, &report_); failed.failed()) {
    return refuse_open("ERROR in file!!!!!", "reading", failed);
  }
  const int16 listing_counter = list_file();
  infile_.close();
  out_ << "\n";

  if (const failure failed = infile_.open_for_reading(path_, &report_); failed.failed()) {
    return refuse_open("ERROR in file!!!!!", "reading", failed);
  }
  const int16 n = pick_record(listing_counter);
  if (load_table(n)) {
    filter_by_birth_date();
  }
  Parray_.reset();
  infile_.close();
  services_.wait_for_key();
  return report_.exit_status();
}

int register_session::refuse_open(const char* message, const char* purpose, const failure& failed) {
  out_ << message;
  report_open_failure(purpose, failed, refusal_status);
  services_.wait_for_key();
  return report_.exit_status();
}

// "cannot open inform.dat for appending: <reason>"; for a file that is not
// there, how to make an empty register, where that would work: in a working
// directory that is there and may be written.
void register_session::report_open_failure(const char* purpose, const failure& failed, int status) {
  report_line line(report_, status);
  line << failed.what << " " << failed.file << " for " << purpose << ": " << system_floor::reason_text(failed);
  if (failed.is_error(ENOENT) && system_floor::working_directory_takes_files()) {
    line << " (an empty register is made with: touch " << path_ << ", or personreg-file create)";
  }
}

// A read or seek of the data file that failed with an error, not at its
// end: the dialogue takes it for the end of the file; said once in a run,
// and the run ends with status 2.
void register_session::report_read_failure(const failure& failed) {
  if (!failed.failed()) {
    return;
  }
  if (!read_failure_reported_) {
    read_failure_reported_ = true;
    console::report_failure(report_, failed, system_failure_status);
  } else {
    report_.note(system_failure_status);
  }
}

void register_session::report_append(const appended& done) {
  if (done.saved()) {
    if (done.torn_tail != 0 && !torn_tail_reported_) {
      torn_tail_reported_ = true;
      report_line(report_, unchanged_status)
          << path_ << " ends " << numeric::widths::int32{static_cast<numeric::widths::int32>(done.torn_tail)}
          << " bytes past its last whole record; the persons appended now are read at another "
             "offset (to mend it: personreg-file repair, or \"Damaged files\" in data-file.md)";
    }
    return;
  }
  // A person typed in full that did not reach the file.
  report_line line(report_, system_failure_status);
  line << "the person was not saved in the data file: " << system_floor::reason_text(done.failure);
  if (done.piece_left) {
    line << " (part of the record is left in the file)";
  }
  if (done.name_gone) {
    line << " (" << path_ << " was removed or renamed; it is not made again)";
  }
}

// A person whose answers were not all read: status 1 when the input ended
// inside the person. A read error of standard input was reported when it
// came; the end before a name is the dialogue's normal end.
void register_session::report_unread_person(person_answer failed) {
  if (failed == person_answer::none || failed == person_answer::name || in_.read_error() != 0) {
    return;
  }
  if (in_.input_ended()) {
    report_line(report_, refusal_status) << "the input ended inside a person; the person was not saved";
    return;
  }
  report_line(report_, unchanged_status) << answer_name(failed) << " was not a number; the person was not saved";
}

// The record count of the open file, from the low 16 bits of its length. A
// seek that failed counts 0 records, and is reported.
int16 register_session::count_records() {
  const length_result end = infile_.seek_to_end();
  report_read_failure(end.failure);
  return record_count(end_position(end.length));
}

// Persons are typed and appended until the answer is not y. A person whose
// reads did not all succeed is not stored, and ends the loop; a person that
// did not reach the file is reported, and the loop goes on.
void register_session::input_loop() {
  char ch = 0;
  do {
    out_ << "\n Input person information: ";
    person_answer failed = person_answer::none;
    if (!p_.load([&](person& typed) {
          failed = read_person(in_, typed, &report_);
          return failed == person_answer::none;
        })) {
      report_unread_person(failed);
      return;
    }
    report_append(outfile_.append_record(p_.current()));
    out_ << "\n Continue input y/n ";
    if (!in_.read_char(ch)) {
      return;
    }
    in_.discard_char();
  } while (ch == 'y');
}

// Every record, numbered from 1, then a key. Hands on the listing counter's
// value after the listing, n + 1.
int16 register_session::list_file() {
  const int16 n = count_records();
  out_ << "\n In file " << n << "\n";
  write_heading(out_, 41, 8, " Birgh ");
  report_read_failure(infile_.rewind().failure(path_));
  // Locals in the loops over the records: a member would be loaded again
  // after every call (docs/performance.md, Cost rules, 4).
  person_in_file& infile = infile_;
  person_buffer& p = p_;
  text_writer& out = out_;
  for (int16 row_number = 1; row_number <= n; ++row_number) {
    read_result got;
    if (!p.load([&](person& next) { return (got = infile.read_next_record(next)).done(); })) {
      report_read_failure(got.failure(path_));
      break;  // the file shrank under us, or a read failed: nothing more to list
    }
    table_row(row_number, p.current()).write_to(out);
  }
  services_.wait_for_key();
  return numeric::widths::wrapping_add(n, int16{1});
}

// The record the user names by number, shown from the buffer, then a key.
// Hands on the record count it made.
int16 register_session::pick_record(int16 listing_counter) {
  const int16 n = count_records();
  out_ << "\n In file " << n << " objects person's class\n"
       << "input number of couut object ";
  // The answer goes into the variable that counted the listing's rows: an
  // answer that is no number leaves it at n + 1, which is out of range and
  // so picks n / 2 below.
  int16 record_number = listing_counter;
  in_.read_int(record_number);
  if (record_number < 0 || record_number > n) {
    record_number = numeric::widths::wrapping_div(n, int16{2});
  }
  // The file is opened anew. A failed open reads nothing below, and is
  // reported with status 2. 0, a result n / 2 of 0 and the numbers from 684
  // on name no record (their offset is negative) and read nothing either:
  // the buffer is then shown as the listing, or the input loop, left it.
  infile_.close();
  if (const failure failed = infile_.open_for_reading(path_, &report_); failed.failed()) {
    report_open_failure("reading", failed, system_failure_status);
  }
  read_result got;
  p_.load([&](person& picked) { return (got = infile_.read_record(record_number, picked)).done(); });
  report_read_failure(got.failure(path_));
  if (p_.holds_person()) {
    out_ << p_.current();
  }
  services_.wait_for_key();
  return n;
}

// All n records into a new array, written as a table numbered from 0. The
// array is the register's one allocation; when it cannot be made, one line
// says so (status 2), nothing of the table is written, and false is given.
bool register_session::load_table(int16 n) {
  // n is a record count, never negative.
  const std::size_t count = numeric::widths::as_unsigned_16(n);
  Parray_ = make_person_array(count);
  loaded_ = 0;
  if (Parray_ == nullptr) {
    report_line(report_, system_failure_status) << "no memory for the table of " << n << " persons";
    return false;
  }
  out_ << "tablica\n";
  write_heading(out_, 42, 7, "Birgh ");
  // A pick that read nothing left the stream failed; the table reads the
  // file from its start all the same.
  infile_.clear_failure();
  report_read_failure(infile_.rewind().failure(path_));
  person_in_file& infile = infile_;
  text_writer& out = out_;
  person* const array = Parray_.get();
  int16 loaded = 0;
  for (int16 index = 0; index < n; ++index) {
    person& element = array[static_cast<std::size_t>(index)];
    const read_result got = infile.read_next_record(element);
    if (!got) {
      report_read_failure(got.failure(path_));
      break;
    }
    loaded = numeric::widths::wrapping_add(index, int16{1});
    table_row(index, element).write_to(out);
  }
  loaded_ = loaded;
  return true;
}

// Reads the six bounds of the birth-date range and writes every loaded person
// that passes, in array order. Nothing is tested unless all six were read.
void register_session::filter_by_birth_date() {
  int16 from_day = 0;
  int16 from_month = 0;
  int16 from_year = 0;
  int16 to_day = 0;
  int16 to_month = 0;
  int16 to_year = 0;
  out_ << "\n Now we will sort your dynamic array by parameters "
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
    out_ << b.prompt;
    all_read = in_.read_int(b.bound) && all_read;
  }
  if (!all_read) {
    return;
  }
  text_writer& out = out_;
  const person* const array = Parray_.get();
  const int16 loaded = loaded_;
  for (int16 i = 0; i < loaded; ++i) {
    const person& candidate = array[static_cast<std::size_t>(i)];
    if (candidate.istrue(from_day, from_month, from_year, to_day, to_month, to_year) != 0) {
      out << candidate;
    }
  }
}

}  // namespace

int run_register(text_reader& in, text_writer& out, text_writer& err, console_services& services,
                 const char* data_path) {
  register_session session(in, out, err, services, data_path);
  return session.run();
}

}  // namespace personreg
