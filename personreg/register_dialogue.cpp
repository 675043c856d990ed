#include "register_dialogue.hpp"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "person.hpp"
#include "person_file.hpp"
#include "widths.hpp"

namespace reg {
namespace {

using console::text_reader;
using console::text_writer;
using widths::int16;

// A failure to open the data file: the message, a key, exit status 1.
int open_failure(text_writer& out, console::console_services& services, const char* message) {
  out << message;
  services.wait_for_key();
  return 1;
}

void report_unsaved_person(text_writer& out, text_writer& err, int reason) {
  out.flush();
  err << "personreg: the person was not saved in the data file: " << std::strerror(reason) << "\n";
  err.flush();
}

// The heading over the listing (widths 41 and 8) or over the table (42 and
// 7). The first field switches left adjustment on for the rest of the run.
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
  out.set_width(6);
  out << number;
  out << p;
}

// The record count of the open file, from the low 16 bits of its length.
int16 count_records(person_in_file& infile) { return record_count(end_position(infile.seek_to_end())); }

}  // namespace

int run_register(text_reader& in, text_writer& out, text_writer& err, console::console_services& services,
                 const char* data_path) {
  person_out_file outfile;
  person_in_file infile;
  person p{};            // the person buffer, cleared
  bool p_whole = false;  // p holds a person typed in full or a record read whole
  char ch = 0;
  int16 n = 0;
  int16 j = 0;

  // Start and input loop.
  services.clear_screen();
  if (!outfile.open_for_appending(data_path)) {
    return open_failure(out, services, "Opening file ERROR!!!!!");
  }
  do {
    out << "\n Input person information: ";
    person typed = p;
    in >> typed;
    if (in.failed()) {
      break;  // a person not read in full is not stored, and the loop ends
    }
    p = typed;
    p_whole = true;
    if (!outfile.append_record(p)) {
      report_unsaved_person(out, err, outfile.error());
    }
    out << "\n Continue input y/n ";
    if (!in.read_char(ch)) {
      break;
    }
    in.discard_char();
  } while (ch == 'y');
  outfile.close();

  // File listing.
  if (!infile.open_for_reading(data_path)) {
    return open_failure(out, services, "ERROR in file!!!!!");
  }
  n = count_records(infile);
  out << "\n In file " << n << "\n";
  write_heading(out, 41, 8, " Birgh ");
  infile.rewind();
  for (j = 1; j <= n; ++j) {
    if (!infile.read_next_record(p)) {
      break;  // the file shrank under us: nothing more to list
    }
    p_whole = true;
    write_numbered_row(out, j, p);
  }
  j = static_cast<int16>(n + 1);  // the counter's value after a full listing
  services.wait_for_key();
  infile.close();
  out << "\n";

  // Record pick.
  if (!infile.open_for_reading(data_path)) {
    return open_failure(out, services, "ERROR in file!!!!!");
  }
  n = count_records(infile);
  out << "\n In file " << n << " objects person's class\n"
      << "input number of couut object ";
  in.read_int(j);  // an answer that is no number leaves j at n + 1
  if (j < 0 || j > n) {
    j = static_cast<int16>(n / 2);
  }
  j = record_offset(j);
  infile.close();
  infile.open_for_reading(data_path);
  if (infile.seek_to(j) && infile.read_next_record(p)) {
    p_whole = true;
  }
  if (p_whole) {
    out << p;
  }
  services.wait_for_key();

  // Array table. n is a record count, never negative.
  const std::size_t count = static_cast<std::size_t>(static_cast<std::uint16_t>(n));
  std::unique_ptr<person[]> Parray(new (std::nothrow) person[count]);
  if (Parray == nullptr) {
    out.flush();
    err << "personreg: no memory for the table of " << n << " persons\n";
    err.flush();
  } else {
    out << "tablica\n";
    write_heading(out, 42, 7, "Birgh ");
    infile.clear_failure();  // a pick that read nothing must not empty the table
    infile.rewind();
    int16 loaded = 0;  // elements 0 .. loaded - 1 were read from the file
    for (j = 0; j < n; ++j) {
      if (!infile.read_next_record(Parray[static_cast<std::size_t>(j)])) {
        break;
      }
      loaded = static_cast<int16>(j + 1);
      write_numbered_row(out, j, Parray[static_cast<std::size_t>(j)]);
    }

    // Date filter.
    int16 fromday = 0;
    int16 frommonth = 0;
    int16 fromyear = 0;
    int16 today = 0;
    int16 tomonth = 0;
    int16 toyear = 0;
    out << "\n Now we will sort your dynamic array by parameters "
        << "Input range of date of birgh in format from -> to ";
    bool range_read = true;
    out << "\n Input FROM Day ";
    range_read = in.read_int(fromday) && range_read;
    out << "\n Input FROM Month ";
    range_read = in.read_int(frommonth) && range_read;
    out << "\n Input FROM Year ";
    range_read = in.read_int(fromyear) && range_read;
    out << "\n Input TO Day ";
    range_read = in.read_int(today) && range_read;
    out << "\n Input TO Month ";
    range_read = in.read_int(tomonth) && range_read;
    out << "\n Input TO Year ";
    range_read = in.read_int(toyear) && range_read;
    if (range_read) {
      for (int16 i = 0; i < loaded; ++i) {
        const person& candidate = Parray[static_cast<std::size_t>(i)];
        if (candidate.istrue(fromday, frommonth, fromyear, today, tomonth, toyear) != 0) {
          out << candidate;
        }
      }
    }
  }

  // End.
  Parray.reset();
  infile.close();
  services.wait_for_key();
  return 0;
}

}  // namespace reg
