#include "personreg/register_dialogue.hpp"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "personreg/person.hpp"
#include "personreg/person_file.hpp"
#include "personreg/table_row.hpp"
#include "console/widths.hpp"

namespace reg {
namespace {

using console::text_reader;
using console::text_writer;
using widths::int16;

// The dialogue's state, alive for the whole run.
struct register_run {
  register_run(text_reader& input, text_writer& output, text_writer& errors,
               console::console_services& console_services, const char* path)
      : in(input), out(output), err(errors), services(console_services), data_path(path) {}

  text_reader& in;
  text_writer& out;
  text_writer& err;
  console::console_services& services;
  const char* data_path;

  person_out_file outfile;
  person_in_file infile;
  person p{};            // the person buffer, cleared
  bool p_whole = false;  // p holds a person typed in full or a record read whole
  int16 n = 0;           // the record count
  int16 j = 0;           // the listing counter, then the pick, then the table counter
};

// A failure to open the data file: the message, a key, exit status 1.
int open_failure(register_run& r, const char* message) {
  r.out << message;
  r.services.wait_for_key();
  return 1;
}

// Starts a line on standard error, after the dialogue's pending output.
text_writer& report(register_run& r) {
  r.out.flush();
  return r.err << "personreg: ";
}

// The heading over the listing (widths 41 and 8) or over the table (42 and
// 7). Its first field switches left adjustment on for the rest of the run.
void write_heading(text_writer& out, int name_width, int age_width, const char* birth_caption) {
  out << "NUM";
  out.set_width(name_width);
  out.set_left();
  out << "   NAME  ";
  out.set_width(age_width);
  out << " AGE ";
  out << birth_caption << "\n";
}

// A row number in a field of 6, then the person's row.
void write_numbered_row(text_writer& out, int16 number, const person& p) {
  table_row(number, p).write_to(out);
}

// The record count of the open file, from the low 16 bits of its length.
int16 count_records(person_in_file& infile) { return record_count(end_position(infile.seek_to_end())); }

// Persons are typed and appended until the answer is not y. A person whose
// reads did not all succeed is not stored, and ends the loop.
void input_loop(register_run& r) {
  char ch = 0;
  do {
    r.out << "\n Input person information: ";
    person typed = r.p;
    r.in >> typed;
    if (r.in.failed()) {
      return;
    }
    r.p = typed;
    r.p_whole = true;
    if (!r.outfile.append_record(r.p)) {
      report(r) << "the person was not saved in the data file: " << std::strerror(r.outfile.error())
                << (r.outfile.piece_left() ? " (part of the record is left in the file)" : "") << "\n";
      r.err.flush();
    }
    r.out << "\n Continue input y/n ";
    if (!r.in.read_char(ch)) {
      return;
    }
    r.in.discard_char();
  } while (ch == 'y');
}

// Every record, numbered from 1, then a key.
void list_file(register_run& r) {
  r.n = count_records(r.infile);
  r.out << "\n In file " << r.n << "\n";
  write_heading(r.out, 41, 8, " Birgh ");
  r.infile.rewind();
  for (r.j = 1; r.j <= r.n; ++r.j) {
    // Read into a copy: a read cut short by a file that shrank under us
    // would leave part of one record over another in the buffer.
    person next = r.p;
    if (!r.infile.read_next_record(next)) {
      break;  // nothing more to list
    }
    r.p = next;
    r.p_whole = true;
    write_numbered_row(r.out, r.j, r.p);
  }
  r.j = widths::wrapping_add(r.n, int16{1});  // the counter's value after a full listing
  r.services.wait_for_key();
}

// The record the user names by number. Numbers outside 0..n become n / 2;
// 0 and the numbers whose offset wraps name no record, and the buffer is
// shown as it is, if it holds a whole person.
void pick_record(register_run& r) {
  r.n = count_records(r.infile);
  r.out << "\n In file " << r.n << " objects person's class\n"
        << "input number of couut object ";
  r.in.read_int(r.j);  // an answer that is no number leaves j at n + 1
  if (r.j < 0 || r.j > r.n) {
    r.j = widths::wrapping_div(r.n, int16{2});
  }
  r.j = record_offset(r.j);
  r.infile.close();
  r.infile.open_for_reading(r.data_path);
  person picked = r.p;
  if (r.infile.seek_to(r.j) && r.infile.read_next_record(picked)) {
    r.p = picked;
    r.p_whole = true;
  }
  if (r.p_whole) {
    r.out << r.p;
  }
  r.services.wait_for_key();
}

// Reads the six bounds of the birth-date range and writes every loaded person
// that passes, in array order. Nothing is tested unless all six were read.
void filter_by_birth_date(register_run& r, const person* Parray, int16 loaded) {
  int16 fromday = 0;
  int16 frommonth = 0;
  int16 fromyear = 0;
  int16 today = 0;
  int16 tomonth = 0;
  int16 toyear = 0;
  r.out << "\n Now we will sort your dynamic array by parameters "
        << "Input range of date of birgh in format from -> to ";
  const struct {
    const char* prompt;
    int16& bound;
  } bounds[] = {
      {"\n Input FROM Day ", fromday}, {"\n Input FROM Month ", frommonth}, {"\n Input FROM Year ", fromyear},
      {"\n Input TO Day ", today},     {"\n Input TO Month ", tomonth},     {"\n Input TO Year ", toyear},
  };
  bool all_read = true;
  for (const auto& b : bounds) {
    r.out << b.prompt;
    all_read = r.in.read_int(b.bound) && all_read;
  }
  if (!all_read) {
    return;
  }
  for (int16 i = 0; i < loaded; ++i) {
    const person& candidate = Parray[static_cast<std::size_t>(i)];
    if (candidate.istrue(fromday, frommonth, fromyear, today, tomonth, toyear) != 0) {
      r.out << candidate;
    }
  }
}

// All records into a new array, written as a table numbered from 0, then the
// date filter over that array.
void table_and_filter(register_run& r) {
  // n is a record count, never negative.
  const std::size_t count = static_cast<std::size_t>(static_cast<std::uint16_t>(r.n));
  std::unique_ptr<person[]> Parray(new (std::nothrow) person[count]);
  if (Parray == nullptr) {
    report(r) << "no memory for the table of " << r.n << " persons\n";
    r.err.flush();
    return;
  }
  r.out << "tablica\n";
  write_heading(r.out, 42, 7, "Birgh ");
  r.infile.clear_failure();  // a pick that read nothing must not empty the table
  r.infile.rewind();
  int16 loaded = 0;  // elements 0 .. loaded - 1 were read from the file
  for (r.j = 0; r.j < r.n; ++r.j) {
    person& element = Parray[static_cast<std::size_t>(r.j)];
    if (!r.infile.read_next_record(element)) {
      break;
    }
    loaded = widths::wrapping_add(r.j, int16{1});
    write_numbered_row(r.out, r.j, element);
  }
  filter_by_birth_date(r, Parray.get(), loaded);
}

}  // namespace

int run_register(text_reader& in, text_writer& out, text_writer& err, console::console_services& services,
                 const char* data_path) {
  register_run r(in, out, err, services, data_path);

  services.clear_screen();
  if (!r.outfile.open_for_appending(data_path)) {
    return open_failure(r, "Opening file ERROR!!!!!");
  }
  input_loop(r);
  r.outfile.close();

  if (!r.infile.open_for_reading(data_path)) {
    return open_failure(r, "ERROR in file!!!!!");
  }
  list_file(r);
  r.infile.close();
  out << "\n";

  if (!r.infile.open_for_reading(data_path)) {
    return open_failure(r, "ERROR in file!!!!!");
  }
  pick_record(r);
  table_and_filter(r);
  r.infile.close();
  services.wait_for_key();
  return 0;
}

}  // namespace reg
