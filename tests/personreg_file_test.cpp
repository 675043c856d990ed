// personreg-file, the companion program of the data file, run as a user
// runs it: listing and checking record images, appending and importing,
// rewriting with backups, the command line, registers appending while
// records are removed, and every system call of a rewrite and an import
// failed in turn.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "personreg-file/name_text.hpp"
#include "personreg-file/record_check.hpp"
#include "tests/support/fault_plan.hpp"
#include "tests/support/files.hpp"
#include "tests/support/persons.hpp"
#include "tests/support/spawn.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using test_support::file_exists;
using test_support::image_of;
using test_support::person_of;
using test_support::read_file;
using test_support::run_result;
using test_support::temporary_directory;
using test_support::write_file;

// A backup takes its defaults from the environment: every run here starts
// with none of them but those a case gives.
[[maybe_unused]] const bool backup_variables_cleared = [] {
  ::unsetenv("VERSION_CONTROL");
  ::unsetenv("SIMPLE_BACKUP_SUFFIX");
  // The value is never used. The constant exists so that the two calls run while the file's
  // statics are initialized, ahead of the test bodies, and [[maybe_unused]] silences the warning
  // for a name nobody reads.
  return true;
}();

// Runs the program with `dir` as its working directory, so a case can write bare names such as
// inform.dat and compare messages letter for letter, with no temporary path in them. `input`
// becomes the program's standard input, which an import of "-" reads. `limits` is empty except
// where a case needs the system to refuse a write.
run_result run_in(const temporary_directory& dir, const std::vector<std::string>& arguments, std::string input = "",
                  std::vector<test_support::resource_limit> limits = {}) {
  std::vector<std::string> argv = {PERSONREG_FILE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test_support::run_program({.argv = std::move(argv),
                                    .input = test_support::input_text{std::move(input)},
                                    .working_directory = dir.path(),
                                    .limits = std::move(limits)});
}

// Pieces of text joined (a chain of + on a number's text trips a false
// warning of g++ 12 at -O3).
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) {
    text.append(piece.data(), piece.size());
  }
  return text;
}

// The values are ints so that bytes above 127, such as 0xc2, can stand in the braces without a
// narrowing error; the cast keeps the low 8 bits. It also avoids a trap of string literals: in
// "A\x7fB" the B is a hexadecimal digit and would be taken into the escape.
std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) {
    s += static_cast<char>(v);
  }
  return s;
}

// A record whose name field is exactly `field` (40 bytes, padded with
// zeros) and whose numbers are given.
std::string record_of_field(std::string field, numeric::widths::int16 age, numeric::widths::int16 day,
                            numeric::widths::int16 month, numeric::widths::int16 year) {
  // The resize makes the string exactly 40 bytes, which the memcpy below relies on: a shorter
  // field gets zeros behind it, a longer one would be cut. With 40 characters given, no zero is
  // left in the field, and that is the record one of the cases needs.
  field.resize(40, '\0');
  personreg::person p{};
  std::memcpy(p.name, field.data(), 40);
  p.age = age;
  p.birgh[0] = day;
  p.birgh[1] = month;
  p.birgh[2] = year;
  return image_of(p);
}

// Splits at line feeds and leaves them out. A line feed at the very end adds no empty last line,
// so "a\nb\n" gives two lines, and so does "a\nb". An empty line in the middle is kept, an empty
// text gives no lines, and a carriage return stays at the end of its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    // When no line feed is left, `end` is npos and the count is a huge number, which substr cuts
    // to the rest of the text. The check below then ends the loop, before npos + 1 could wrap to 0
    // and start over.
    lines.push_back(text.substr(from, end - from));
    if (end == std::string::npos) {
      break;
    }
    from = end + 1;
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Record images

struct record_image {
  const char* what;
  // Must be 48 bytes. The images are put end to end in one file, so a record of another size would
  // shift all that follow it.
  std::string record;
  std::string json_name;  // the name as it stands between the quotes
  // True where the name alone cannot give the 40 bytes back: the field holds other bytes behind
  // its first zero, or no zero at all. A name of 39 bytes with the zero in the 40th place needs no
  // such key.
  bool name_field;        // the JSON row has name_field
  // Flags of record_check.hpp joined with |, or 0 for a record with nothing to report. One record
  // can carry several: the one of 40 x has no zero, 29 February 1900 and the age 151, so three
  // flags.
  unsigned findings;
};

// The order matters to the test below, which looks at the text rows of the 1st, 6th and 16th image
// by position. A new image belongs at the end, or those three indexes have to move with it.
std::vector<record_image> record_images() {
  using personreg_file::age_above_150;
  using personreg_file::age_below_zero;
  using personreg_file::name_without_zero;
  using personreg_file::no_calendar_date;
  return {
      {"a plain person", image_of(person_of("Annabelle Lee", "", 30, 1, 2, 1990)), "Annabelle Lee", false, 0},
      {"remains of a longer name", image_of(person_of("Bob", "belle Lee", 40, 29, 2, 2000)), "Bob", true, 0},
      {"hyphens typed in the date", image_of(person_of("Bob", "", -5, 12, -5, -1990)), "Bob", false,
       no_calendar_date | age_below_zero},
      {"a name of 40 bytes and no zero", record_of_field(std::string(40, 'x'), 151, 29, 2, 1900), std::string(39, 'x'),
       true, name_without_zero | no_calendar_date | age_above_150},
      {"an empty name", image_of(person_of("", "", 0, 31, 12, 1)), "", false, 0},
      {"UTF-8 passes as it is", image_of(person_of("M\xc3\xbcller", "", 150, 1, 1, 1950)), "M\xc3\xbcller", false, 0},
      {"a Latin-1 byte is escaped", image_of(person_of("M\xfcller", "", 1, 1, 1, 1950)), "M\\\\xfcller", false, 0},
      {"a backslash, a quote and a comma", image_of(person_of("a\\b \"c\", d", "", 1, 1, 1, 1950)),
       "a\\\\\\\\b \\\"c\\\", d", false, 0},
      {"control bytes and a C1 control",
       image_of(person_of(bytes_of({'\t', 0x1b, '[', '2', 'J', 0xc2, 0x9b, 0x7f}), "", 1, 1, 1, 1950)),
       "\\\\x09\\\\x1b[2J\\\\xc2\\\\x9b\\\\x7f", false, 0},
      {"a cut UTF-8 sequence and an overlong one",
       image_of(person_of(bytes_of({0xe2, 0x82, 'a', 0xc0, 0xaf}), "", 1, 1, 1, 1950)), "\\\\xe2\\\\x82a\\\\xc0\\\\xaf",
       false, 0},
      {"the extreme numbers", image_of(person_of("Max", "", 32767, -32768, 32767, -32768)), "Max", false,
       no_calendar_date | age_above_150},
      {"bytes 10, 13 and 26 in the numbers", image_of(person_of("Nl", "", 10, 13, 26, 2570)), "Nl", false,
       no_calendar_date},
      {"a leap day in a leap century", image_of(person_of("Leap", "", 25, 29, 2, 2000)), "Leap", false, 0},
      {"DEL alone between letters", image_of(person_of(bytes_of({'A', 0x7f, 'B'}), "", 1, 1, 1, 1950)), "A\\\\x7fB",
       false, 0},
      {"overlong forms of NUL and of a slash",
       image_of(person_of(bytes_of({0xc0, 0x80, 0xe0, 0x80, 0xaf, 'z'}), "", 1, 1, 1, 1950)),
       "\\\\xc0\\\\x80\\\\xe0\\\\x80\\\\xafz", false, 0},
      {"a no-break space passes as it is", image_of(person_of("Ann\xc2\xa0Lee", "", 1, 1, 1, 1950)), "Ann\xc2\xa0Lee",
       false, 0},
      {"a name of 39 bytes whose only zero is the 40th", record_of_field(std::string(39, 'y'), 1, 1, 1, 1950),
       std::string(39, 'y'), false, 0},
  };
}

// All images go into one data file, which is listed in each format and, for JSON, CSV and JSON
// lines, imported again into an empty file. Comparing the bytes of the two files proves that
// nothing was lost on the way, which a look at the listing alone could not show.
TEST(personreg_file, record_images_list_check_and_come_back_through_import) {
  temporary_directory dir;
  const std::vector<record_image> images = record_images();
  std::string file;
  // CSV has no column for the bytes behind a name's zero, so records that need name_field cannot
  // come back through it. They are left out here: of the 17 images, the 15 others make up this
  // file.
  std::string zero_after_names;
  for (const record_image& image : images) {
    // Checked first and as an ASSERT, because record_findings below gets a bare pointer with no
    // length.
    ASSERT_EQ(image.record.size(), 48u) << image.what;
    file += image.record;
    if (!image.name_field) {
      zero_after_names += image.record;
    }
    // The findings are asked of the function itself, so a wrong flag is reported beside the image
    // that caused it, without the program's own wording in between.
    EXPECT_EQ(personreg_file::record_findings(reinterpret_cast<const unsigned char*>(image.record.data())),
              image.findings)
        << image.what;
  }
  write_file(dir.file("inform.dat"), file);

  const run_result json = run_in(dir, {"list", "--format", "json"});
  ASSERT_EQ(json.exit_status, 0) << json.describe() << json.err;
  const std::vector<std::string> rows = lines_of(json.out);
  // Two more rows than images: the opening and the closing bracket stand on lines of their own. An
  // ASSERT, since the loop below reads rows[k + 1] for each image.
  ASSERT_EQ(rows.size(), images.size() + 2) << json.out;
  EXPECT_EQ(rows.front(), "[");
  EXPECT_EQ(rows.back(), "]");
  for (std::size_t k = 0; k < images.size(); ++k) {
    const std::string& row = rows[k + 1];
    // The object is searched for within the row because it is indented and, except for the last,
    // followed by a comma. The quote after json_name closes the search text, so a name that merely
    // begins with the expected one does not match.
    EXPECT_NE(row.find("{\"number\": " + std::to_string(k + 1) + ", \"name\": \"" + images[k].json_name + "\""),
              std::string::npos)
        << images[k].what << ": " << row;
    EXPECT_EQ(row.find("\"name_field\"") != std::string::npos, images[k].name_field) << images[k].what;
  }
  write_file(dir.file("rows.json"), json.out);
  write_file(dir.file("back.dat"), "");
  const run_result from_json = run_in(dir, {"--file", "back.dat", "import", "rows.json"});
  // Status 0 is expected although several images have findings, such as the age -5 or the month
  // 32767. An import refuses what cannot be stored in a record, not what `check` would report.
  EXPECT_EQ(from_json.exit_status, 0) << from_json.err;
  EXPECT_EQ(read_file(dir.file("back.dat")), file) << "JSON gives back every record's bytes";

  write_file(dir.file("zero.dat"), zero_after_names);
  const run_result csv = run_in(dir, {"--file=zero.dat", "list", "--format=csv"});
  ASSERT_EQ(csv.exit_status, 0) << csv.err;
  // The 32 characters are the 30 of the header and its carriage return and line feed.
  EXPECT_EQ(csv.out.substr(0, 32), "number,name,age,day,month,year\r\n");
  write_file(dir.file("csv.dat"), "");
  // The listing is fed back unchanged, its number column included, so an import has to accept the
  // header that `list` writes as well as the shorter one without numbers used in other cases.
  const run_result from_csv = run_in(dir, {"import", "--file", "csv.dat", "-"}, csv.out);
  EXPECT_EQ(from_csv.exit_status, 0) << from_csv.err;
  EXPECT_EQ(read_file(dir.file("csv.dat")), zero_after_names) << "CSV gives back records with zeros after the name";

  const run_result text = run_in(dir, {"list"});
  EXPECT_EQ(text.exit_status, 0);
  const std::vector<std::string> text_rows = lines_of(text.out);
  // One row more than images, for the heading; text_rows[k] is therefore record k.
  ASSERT_EQ(text_rows.size(), images.size() + 1);
  EXPECT_EQ(text_rows[1], "     1  Annabelle Lee                                30      1      2   1990");
  // The padding counts columns, not bytes. This name has 7 bytes and 6 columns, so it is followed
  // by 34 spaces up to the width of 40, and then by the age in a column of 7.
  EXPECT_EQ(text_rows[6], "     6  M\xc3\xbcller                                      150      1      1   1950")
      << "a UTF-8 character takes one column";
  // This name has 8 bytes, as the no-break space takes two, but 7 columns, hence 40 - 7 = 33
  // spaces.
  EXPECT_EQ(text_rows[16], "    16  Ann\xc2\xa0Lee" + std::string(40 - 7, ' ') + "      1      1      1   1950")
      << "a no-break space takes one column";

  // JSON lines: the array's objects, each a line of its own, and the same
  // bytes back through an import.
  const run_result jsonl = run_in(dir, {"list", "--format", "jsonl"});
  ASSERT_EQ(jsonl.exit_status, 0) << jsonl.err;
  std::string objects;
  for (std::size_t k = 1; k + 1 < rows.size(); ++k) {
    const std::string& row = rows[k];
    // Takes the object out of its array row: the 2 leading spaces go, and the comma at the end
    // goes where there is one. With 17 images there are 19 rows; at k = 16, 18 < 19 and a comma is
    // cut, while at k = 17, 19 < 19 is false, since the last object has none.
    objects += row.substr(2, row.size() - 2 - (k + 2 < rows.size() ? 1 : 0)) + "\n";
  }
  EXPECT_EQ(jsonl.out, objects);
  write_file(dir.file("lines.dat"), "");
  const run_result from_jsonl = run_in(dir, {"--file", "lines.dat", "import", "-"}, jsonl.out);
  EXPECT_EQ(from_jsonl.exit_status, 0) << from_jsonl.err;
  EXPECT_EQ(read_file(dir.file("lines.dat")), file) << "JSON lines give back every record's bytes";
}

// Most of these names hold no zero: a field of 40 random bytes has none in about 85 of 100 cases.
// The file therefore leans on name_field and on escaped bytes far more than the hand-made images
// do. Its 300 records stay below the 1,365 from which an import would need --past-count.
TEST(personreg_file, json_gives_back_records_of_random_bytes) {
  temporary_directory dir;
  // A fixed seed, and a generator whose sequence the C++ standard lays down, so a failure comes
  // back with the same bytes on the next run and on another machine.
  std::mt19937 bytes(20261221);
  std::string file;
  for (int k = 0; k < 300 * 48; ++k) {
    file += static_cast<char>(bytes() & 0xFFu);
  }
  write_file(dir.file("inform.dat"), file);
  const run_result json = run_in(dir, {"list", "--format=json"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  write_file(dir.file("back.dat"), "");
  const run_result back = run_in(dir, {"--file", "back.dat", "import", "-"}, json.out);
  EXPECT_EQ(back.exit_status, 0) << back.err;
  EXPECT_EQ(read_file(dir.file("back.dat")), file);
}

TEST(personreg_file, name_text_reads_back_what_it_writes_for_every_byte) {
  unsigned char all[256];
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never reach 256.
  // The array holds each byte value once, the zero at its start included, so the size must be
  // passed along: nothing here can end at a zero.
  for (int k = 0; k < 256; ++k) {
    all[k] = static_cast<unsigned char>(k);
  }
  // Room for the longest text that 256 bytes can turn into, as a constant known to the compiler.
  // The text is not taken to end in a zero; its returned size goes into the string_view below.
  char text[personreg_file::longest_name_text(256)];
  const std::size_t size = personreg_file::name_to_text(all, sizeof all, text);
  unsigned char back[256];
  ASSERT_EQ(personreg_file::text_to_name(std::string_view(text, size), back, sizeof back), 256);
  EXPECT_EQ(std::memcmp(all, back, sizeof all), 0);
  // Two kinds of failure are kept apart by their value. An escape that is none (\q) and one that
  // breaks off (\x4, one digit of two) give -1; a text that reads well but does not fit, here 3
  // bytes into room for 2, gives -2.
  EXPECT_EQ(personreg_file::text_to_name("a\\qb", back, sizeof back), -1);
  EXPECT_EQ(personreg_file::text_to_name("a\\x4", back, sizeof back), -1);
  EXPECT_EQ(personreg_file::text_to_name("abc", back, 2), -2);
}

// ---------------------------------------------------------------------------
// check

TEST(personreg_file, check_says_each_finding_with_its_record_and_the_status) {
  // Each case gives the whole of standard output line by line, so a finding too many, one missing
  // or one out of order fails it. The status is 0 without findings and 1 with them.
  struct check_case {
    const char* what;
    std::string file;
    int status;
    std::vector<std::string> lines;
  };
  const std::string good = image_of(person_of("Good", "", 30, 1, 2, 1990));
  std::string full;
  // 1,365 records are 65,520 bytes, the most whole records that fit in 65,535. One more makes
  // 65,568 bytes, whose low 16 bits are 32: less than one record of 48, which is why the register
  // is said to count 0 of 1,366. With a tail of 20 bytes the length is 65,540, its low 16 bits are
  // 4, and the count is 0 again.
  for (int k = 0; k < 1365; ++k) {
    full += good;
  }
  // The last line of a report gives the number of whole records and adds "no findings" only when
  // there were none. A record with two faults gets two lines, the date before the age, and a torn
  // tail is named by the number the next record would have had.
  const std::vector<check_case> cases = {
      {"an empty file", "", 0, {"inform.dat: 0 whole records, no findings"}},
      {"a clean file", good + good, 0, {"inform.dat: 2 whole records, no findings"}},
      {"a torn tail",
       good + good + "abcd",
       1,
       {"record 3: a torn tail of 4 bytes, not a whole record (personreg-file repair cuts it)",
        "inform.dat: 2 whole records"}},
      {"a bad record",
       good + image_of(person_of("Bob", "", -5, 12, -5, -1990)),
       1,
       {"record 2: the birth date (day, month, year) 12 -5 -1990 is no calendar date",
        "record 2: the age -5 is below 0", "inform.dat: 2 whole records"}},
      {"1,365 records", full, 0, {"inform.dat: 1365 whole records, no findings"}},
      {"1,365 records and a tail past 65,535 bytes",
       full + std::string(20, 'x'),
       1,
       {"record 1366: a torn tail of 20 bytes, not a whole record (personreg-file repair cuts it)",
        "record 1366: the file is 65540 bytes long, past the 65535 that the register counts right: it counts 0 "
        "records",
        "inform.dat: 1365 whole records"}},
      {"1,366 records",
       full + good,
       1,
       {"record 1366: past the 1365 records that the register counts: it counts 0 of the 1366",
        "inform.dat: 1366 whole records"}},
  };
  for (const check_case& c : cases) {
    temporary_directory dir;
    write_file(dir.file("inform.dat"), c.file);
    const run_result r = run_in(dir, {"check"});
    EXPECT_EQ(r.exit_status, c.status) << c.what << r.err;
    EXPECT_EQ(lines_of(r.out), c.lines) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
  // An empty folder: a file that cannot be opened is a failure with status 2, unlike a finding,
  // and goes to standard error with the command that would make the file.
  temporary_directory dir;
  const run_result missing = run_in(dir, {"check"});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.err,
            "personreg-file: inform.dat: cannot open: No such file or directory (an empty register is made with: "
            "personreg-file create)\n");
}

// The listing itself must stay usable when the file ends in part of a record. The 50 bytes here
// are one record and 2 bytes over: the record is listed, the remainder goes to standard error, and
// the status 1 tells a script that something was left out.
TEST(personreg_file, list_says_a_torn_tail_on_standard_error) {
  temporary_directory dir;
  write_file(dir.file("inform.dat"), image_of(person_of("A", "", 1, 1, 1, 1990)) + "xy");
  const run_result r = run_in(dir, {"list", "--format", "json"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "personreg-file: inform.dat: a torn tail of 2 bytes after record 1 is not listed (personreg-file repair "
            "cuts it)\n");
  // Three lines: the opening bracket, one object, the closing bracket. A listing that stopped at
  // the torn tail would leave the array unclosed.
  EXPECT_EQ(lines_of(r.out).size(), 3u) << "the JSON stays whole: " << r.out;
}

// A standard output that cannot be written is a failure of the system: it
// outweighs the findings of the same run (2 over 1), however the command
// ends. A torn tail once let the refusal's 1 replace the failure's 2.
TEST(personreg_file, a_standard_output_that_cannot_be_written_ends_with_status_2_over_findings) {
  if (!file_exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  const std::string record = image_of(person_of("A", "", 1, 1, 1, 1990));
  // Writing to /dev/full fails with ENOSPC, the error of a full disk. The text is taken from
  // strerror instead of being written out, so it does not hang on the wording of one C library.
  const std::string cannot_write =
      std::string("personreg-file: cannot write standard output: ") + std::strerror(ENOSPC);
  const std::string torn_line =
      "personreg-file: inform.dat: a torn tail of 2 bytes after record 1 is not listed (personreg-file repair cuts "
      "it)\n";
  struct full_case {
    const char* why;
    std::string file;
    std::vector<std::string> arguments;
    std::string err;
  };
  // The failed write is reported ahead of the torn tail in the two listing cases. For `check` the
  // tail's line is itself part of standard output, so it is lost with it and only the failure is
  // left on standard error.
  const full_case cases[] = {
      {"list, a whole file", record, {"list"}, cannot_write + "\n"},
      {"list, a torn tail", record + "xy", {"list"}, cannot_write + "\n" + torn_line},
      {"list as JSON, a torn tail", record + "xy", {"list", "--format", "json"}, cannot_write + "\n" + torn_line},
      {"check, a torn tail (a finding)", record + "xy", {"check"}, cannot_write + "\n"},
  };
  for (const full_case& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), c.file);
    // Held in a variable for the whole run, since the options below carry only the descriptor's
    // number.
    const test_support::unique_fd full = test_support::open_file("/dev/full", O_WRONLY);
    std::vector<std::string> argv = {PERSONREG_FILE_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const run_result r = test_support::run_program(
        {.argv = std::move(argv), .output_descriptor = full.get(), .working_directory = dir.path()});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
}

// ---------------------------------------------------------------------------
// add, import, create

TEST(personreg_file, add_appends_one_record_and_refuses_a_long_name_or_a_wide_number) {
  temporary_directory dir;
  EXPECT_EQ(run_in(dir, {"create"}).exit_status, 0);
  EXPECT_EQ(read_file(dir.file("inform.dat")), "");
  // A second `create` must not empty a register that is already there. It is a refusal with status
  // 1, and the reason is the system's own for a name that exists.
  const run_result again = run_in(dir, {"create"});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(again.err, "personreg-file: inform.dat: cannot create: File exists\n");

  // Numbers that begin with a hyphen are operands here, not options. The person is stored although
  // the date is none and the age is below 0: `add` asks only whether the values fit their fields.
  const run_result added = run_in(dir, {"add", "Bob", "-5", "12", "-5", "-1990"});
  EXPECT_EQ(added.exit_status, 0) << added.err;
  EXPECT_EQ(read_file(dir.file("inform.dat")), image_of(person_of("Bob", "", -5, 12, -5, -1990)));
  struct refused {
    std::vector<std::string> arguments;
    const char* line;
  };
  // The edges of a record's fields. 39 bytes is the longest name, as the 40th byte is kept for the
  // zero; 40000 does not fit in 16 bits with a sign; and 0x1 is refused because numbers are read
  // as decimal only.
  const std::vector<refused> cases = {
      {{"add", std::string(40, 'n'), "1", "1", "1", "1990"},
       "personreg-file: inform.dat: the person is refused: the name is longer than 39 bytes\n"},
      {{"add", "Al", "40000", "1", "1", "1990"},
       "personreg-file: inform.dat: the person is refused: the age is no whole number from -32768 to 32767\n"},
      {{"add", "Al", "1", "1", "0x1", "1990"},
       "personreg-file: inform.dat: the person is refused: the month is no whole number from -32768 to 32767\n"},
  };
  for (const refused& c : cases) {
    const run_result r = run_in(dir, c.arguments);
    EXPECT_EQ(r.exit_status, 1) << c.line;
    EXPECT_EQ(r.err, c.line);
  }
  // Still the one record added before: the three refusals in between left nothing behind.
  EXPECT_EQ(read_file(dir.file("inform.dat")).size(), 48u);
  EXPECT_EQ(run_in(dir, {"add", std::string(39, 'n'), "1", "1", "1", "1990"}).exit_status, 0);
}

// Faults in single rows are gathered so that one run shows them all, and they end in a count. A
// fault of the whole input, such as a missing header or broken JSON, ends the reading at its line
// and has no count.
TEST(personreg_file, an_import_with_a_refused_row_writes_nothing_and_names_every_such_row) {
  struct import_case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
  };
  const std::vector<import_case> cases = {
      {"CSV rows of every fault",
       "number,name,age,day,month,year\n1,Good,1,1,1,1990\n2,Short,1,1\n3,\"" + std::string(40, 'x') +
           "\",1,1,1,1\n4,Wide,32768,1,1,1\n5,Bad\\q,1,1,1,1\n6,\"Open,1,1,1,1\n",
       {"personreg-file: standard input:3: not the 6 fields number,name,age,day,month,year",
        "personreg-file: standard input:4: the name is longer than 39 bytes",
        "personreg-file: standard input:5: the age is no whole number from -32768 to 32767",
        "personreg-file: standard input:6: a backslash in the name that is neither \\\\ nor \\xHH",
        "personreg-file: standard input:7: a quoted field that does not end",
        "personreg-file: inform.dat: 5 rows refused; nothing was imported"}},
      {"a CSV file without its header",
       "Good,1,1,1,1990\n",
       {"personreg-file: standard input:1: the first line is not the header number,name,age,day,month,year",
        "personreg-file: inform.dat: nothing was imported"}},
      {"JSON rows of every fault",
       "[\n{\"name\": \"Good\", \"age\": 1, \"day\": 1, \"month\": 1, \"year\": 1990},\n"
       "{\"name\": \"NoYear\", \"age\": 1, \"day\": 1, \"month\": 1},\n"
       "{\"name\": \"Frac\", \"age\": 1.5, \"day\": 1, \"month\": 1, \"year\": 1},\n"
       "{\"name\": \"Twice\", \"name\": \"x\", \"age\": 1, \"day\": 1, \"month\": 1, \"year\": 1},\n"
       "{\"name\": \"Ex\", \"age\": 1, \"day\": 1, \"month\": 1, \"year\": 1, \"extra\": 2},\n"
       "{\"name\": \"Zero\\u0000\", \"age\": 1, \"day\": 1, \"month\": 1, \"year\": 1},\n"
       "{\"name\": \"Lone\\ud800\", \"age\": 1, \"day\": 1, \"month\": 1, \"year\": 1},\n"
       "{\"name\": \"Field\", \"age\": 1, \"day\": 1, \"month\": 1, \"year\": 1, \"name_field\": \"00\"}\n]\n",
       {"personreg-file: standard input:3: a key missing (name, age, day, month and year are needed)",
        "personreg-file: standard input:4: the age is no whole number from -32768 to 32767",
        "personreg-file: standard input:5: a key given twice",
        "personreg-file: standard input:6: an unknown key (number, name, age, day, month, year, name_field)",
        "personreg-file: standard input:7: the name holds a zero byte",
        "personreg-file: standard input:8: a lone surrogate in a string",
        "personreg-file: standard input:9: name_field is not 80 hexadecimal digits",
        "personreg-file: inform.dat: 7 rows refused; nothing was imported"}},
      {"a JSON syntax error",
       "[{\"name\": \"A\", \"age\": 1, \"day\": 1, \"month\": 1, \"year\": 1}\n{}]",
       {"personreg-file: standard input:2: expected , or ] after an object",
        "personreg-file: inform.dat: nothing was imported"}},
  };
  for (const import_case& c : cases) {
    temporary_directory dir;
    // The record has a byte behind the name's zero, so the comparison at the end would also notice
    // a file that was rewritten from the names alone.
    const std::string before = image_of(person_of("Kept", "x", 1, 2, 3, 4));
    write_file(dir.file("inform.dat"), before);
    const run_result r = run_in(dir, {"import", "-"}, c.input);
    EXPECT_EQ(r.exit_status, 1) << c.what;
    EXPECT_EQ(lines_of(r.err), c.lines) << c.what;
    EXPECT_EQ(read_file(dir.file("inform.dat")), before) << c.what;
  }
}

TEST(personreg_file, an_import_that_the_file_cannot_take_whole_leaves_it_as_it_was) {
  temporary_directory dir;
  const std::string before = image_of(person_of("Kept", "", 1, 2, 3, 4));
  write_file(dir.file("inform.dat"), before);
  std::string rows = "name,age,day,month,year\r\n";
  // Five rows and the record already there need 6 * 48 = 288 bytes, but the limit set on the run
  // is 48 * 3 + 24 = 168. The write therefore fails partway through a record, where a plain append
  // would leave a torn tail.
  for (int k = 0; k < 5; ++k) {
    rows += joined({"P", std::to_string(k), ",1,1,1,1990\r\n"});
  }
  // Room for two records and a half after the one there.
  const run_result r =
      run_in(dir, {"import", "--format", "csv", "-"}, rows, {test_support::fixed_limit(RLIMIT_FSIZE, 48 * 3 + 24)});
  // Going past RLIMIT_FSIZE also raises SIGXFSZ, whose default action ends the process. A status
  // of 2 shows that the program outlived the signal and reported the error itself.
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err,
            "personreg-file: inform.dat: cannot write inform.dat.rewrite-new: File too large; nothing was changed\n");
  // The message names inform.dat.rewrite-new: the import builds the complete new file beside the
  // old one, so a failed write never touches the data file, and the unfinished new file is taken
  // away.
  EXPECT_EQ(read_file(dir.file("inform.dat")), before);
  EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-new")));
}

// ---------------------------------------------------------------------------
// remove and repair

std::string numbered_file(int count) {
  // Record k is "Person k" with the age k, so no two are alike and a comparison tells which record
  // was dropped or moved, not only how many are left. The bytes "rest" show whether a rewrite
  // copies a record whole or makes it anew from its fields.
  std::string bytes;
  for (int k = 1; k <= count; ++k) {
    bytes += image_of(
        person_of(joined({"Person ", std::to_string(k)}), "rest", static_cast<numeric::widths::int16>(k), 1, 1, 1990));
  }
  return bytes;
}

// Works out what a remove should leave, independently of the program. Numbers count from 1, so the
// record at offset `at` is at / 48 + 1; a number that the file does not hold has no effect.
std::string without_records(const std::string& file, std::set<int> numbers) {
  std::string kept;
  for (std::size_t at = 0; at + 48 <= file.size(); at += 48) {
    if (numbers.count(static_cast<int>(at / 48) + 1) == 0) {
      kept += file.substr(at, 48);
    }
  }
  // Puts the torn tail back at the end. For five records and 4 bytes, 244 / 48 * 48 is 240 and the
  // last 4 bytes are added; for a file of whole records the offset equals its size and nothing is.
  return kept + file.substr(file.size() / 48 * 48);
}

// ---------------------------------------------------------------------------
// Adding onto a torn tail, and the register's count

// A CSV of `count` rows, P0, P1, ..., and the records they make.
struct csv_rows {
  std::string text = "name,age,day,month,year\n";
  std::string records;
  // Fills `text` and `records` in step, so row k of the CSV and record k are the same person. The
  // names hold no comma or quote and need no quoting, and the records have zeros behind the name,
  // as imported ones do. A count of 0 leaves the header alone.
  explicit csv_rows(int count) {
    for (int k = 0; k < count; ++k) {
      const std::string name = joined({"P", std::to_string(k)});
      text += joined({name, ",1,2,3,1990\n"});
      records += image_of(person_of(name, "", 1, 2, 3, 1990));
    }
  }
};

TEST(personreg_file, a_refused_add_or_import_writes_nothing) {
  const std::string whole = numbered_file(2);
  // Two records and 20 bytes, 116 in all. A record written behind them would start at 116 instead
  // of 96, and a reader that steps by 48 would take its first 28 bytes for the end of record 3.
  const std::string torn = whole + std::string(20, 'x');
  const std::string rows = "name,age,day,month,year\nDan,1,2,3,1990\n";
  const std::string tail_line =
      "a torn tail of 20 bytes after the last whole record: what is appended would be read "
      "out of step; ";
  struct refused {
    const char* what;
    std::vector<std::string> arguments;
    std::string file;  // what the data file holds
    std::string err;   // the whole of standard error; empty: some line
    int status;        // -1: not 0
  };
  // The hint in brackets repeats the data file when it is not the default, so it can be run as it
  // stands. The two operand counts use a whole file, so that their refusal cannot be put down to a
  // torn tail.
  const std::vector<refused> cases = {
      {"add onto a torn tail",
       {"add", "Dan", "1", "2", "3", "1990"},
       torn,
       "personreg-file: inform.dat: " + tail_line + "nothing was added (personreg-file repair cuts it)\n",
       1},
      {"import onto a torn tail",
       {"import", "-"},
       torn,
       "personreg-file: inform.dat: " + tail_line + "nothing was imported (personreg-file repair cuts it)\n",
       1},
      {"the hint names the file given",
       {"--file", "other.dat", "add", "Dan", "1", "2", "3", "1990"},
       torn,
       "personreg-file: other.dat: " + tail_line +
           "nothing was added (personreg-file --file other.dat repair cuts it)\n",
       1},
      {"the same for an import",
       {"import", "--file=other.dat", "-"},
       torn,
       "personreg-file: other.dat: " + tail_line +
           "nothing was imported (personreg-file --file other.dat repair cuts it)\n",
       1},
      {"add with a sixth operand", {"add", "Dan", "1", "2", "3", "1990", "7"}, whole, "", -1},
      {"add with four", {"add", "Dan", "1", "2", "3"}, whole, "", -1},
  };
  for (const refused& c : cases) {
    SCOPED_TRACE(c.what);
    temporary_directory dir;
    // Finds the data file's name from the arguments, in either spelling of the option.
    // arguments[1] may be read because each case has at least two.
    const std::string name =
        c.arguments[0] == "--file" || c.arguments[1] == "--file=other.dat" ? "other.dat" : "inform.dat";
    write_file(dir.file(name), c.file);
    const run_result r = run_in(dir, c.arguments, rows);
    // A wrong number of operands is a usage error. Its exact words are pinned in the command-line
    // test; here it matters only that the run fails, says something and leaves the file alone.
    if (c.status < 0) {
      EXPECT_NE(r.exit_status, 0);
      EXPECT_NE(r.err, "");
    } else {
      EXPECT_EQ(r.exit_status, c.status);
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(read_file(dir.file(name)), c.file);
    EXPECT_FALSE(file_exists(dir.file(name + ".rewrite-new")));
    EXPECT_FALSE(file_exists(dir.file(name + "~"))) << "an import makes no backup";
  }
}

// The register counts 16 bits of the file's length: 1,365 whole records.
TEST(personreg_file, an_import_past_the_registers_count_is_refused_whole_unless_meant) {
  struct count_case {
    const char* what;
    int before;
    int rows;
    bool past_count;
    bool taken;
  };
  // The limit is on the sum, not on the rows: 1300 + 64 = 1364 and 1300 + 65 = 1365 are taken,
  // 1300 + 66 = 1366 is refused, and so are 1366 rows into an empty file. With --past-count the
  // limit is lifted, also for a file that is past it already (1366 + 1). The last case writes
  // 4,800,000 bytes.
  const std::vector<count_case> cases = {
      {"just below the count", 1300, 64, false, true}, {"at the count", 1300, 65, false, true},
      {"one past it", 1300, 66, false, false},         {"one past it from an empty file", 0, 1366, false, false},
      {"one past it, meant", 1300, 66, true, true},    {"a file already past it, meant", 1366, 1, true, true},
      {"100,000 rows, meant", 0, 100000, true, true},
  };
  for (const count_case& c : cases) {
    SCOPED_TRACE(c.what);
    temporary_directory dir;
    const std::string before = numbered_file(c.before);
    write_file(dir.file("inform.dat"), before);
    const csv_rows rows(c.rows);
    std::vector<std::string> arguments = {"import", "-"};
    if (c.past_count) {
      // The option stands behind the operand "-", so options are recognized after operands too.
      arguments.push_back("--past-count");
    }
    const run_result r = run_in(dir, arguments, rows.text);
    if (c.taken) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // The new records follow the old bytes in the order of the rows; nothing already in the file
      // changes.
      EXPECT_EQ(read_file(dir.file("inform.dat")), before + rows.records);
    } else {
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err, joined({"personreg-file: inform.dat: the import would make ", std::to_string(c.before + c.rows),
                               " whole records, more than the 1365 the register counts; nothing was imported "
                               "(--past-count imports them all the same)\n"}));
      EXPECT_EQ(read_file(dir.file("inform.dat")), before);
    }
    EXPECT_EQ(r.out, "");
  }
}

TEST(personreg_file, remove_rewrites_and_keeps_the_old_file_as_the_backup_says) {
  struct backup_case {
    std::vector<std::string> options;
    std::vector<std::string> backups;  // after two removes, oldest first
  };
  // What is left after two removes. A simple backup has one name, so the second run replaces the
  // first run's; numbered backups take the next number and both stay. With no option the result is
  // as for simple, because the folder holds no numbered backup.
  const std::vector<backup_case> cases = {
      {{}, {"inform.dat~"}},
      {{"--backup=simple", "--suffix", ".bak"}, {"inform.dat.bak"}},
      {{"--backup=numbered"}, {"inform.dat.~1~", "inform.dat.~2~"}},
      {{"--backup=none"}, {}},
  };
  for (const backup_case& c : cases) {
    temporary_directory dir;
    const std::string original = numbered_file(5) + "tail";
    write_file(dir.file("inform.dat"), original);
    // A mode set by hand. The rewrite puts a new file at the name, which would otherwise have the
    // mode it was created with.
    ASSERT_EQ(::chmod(dir.file("inform.dat").c_str(), 0640), 0);
    std::vector<std::string> first = c.options;
    // The numbers are out of order and one is given twice: 4, 2 and 4 must remove two records,
    // both counted in the file as it was before the run, not renumbered after the first removal.
    first.insert(first.end(), {"remove", "4", "2", "4"});
    const run_result r = run_in(dir, first);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "personreg-file: inform.dat: the torn tail is kept at the end (personreg-file repair cuts it)\n");
    const std::string once = without_records(original, {2, 4});
    EXPECT_EQ(read_file(dir.file("inform.dat")), once);
    struct stat status {};
    ASSERT_EQ(::stat(dir.file("inform.dat").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    std::vector<std::string> second = c.options;
    second.insert(second.end(), {"remove", "1"});
    EXPECT_EQ(run_in(dir, second).exit_status, 0);
    // Counted in the file as the first run left it, so 1 is the first of the records still there.
    EXPECT_EQ(read_file(dir.file("inform.dat")), without_records(once, {1}));
    // One name in the list means that the second run replaced the backup, so it holds the file
    // from between the two runs. With two names, the lower number is the older state and holds the
    // original.
    if (c.backups.size() == 1) {
      EXPECT_EQ(read_file(dir.file(c.backups[0])), once) << "the simple backup is replaced";
    } else if (c.backups.size() == 2) {
      EXPECT_EQ(read_file(dir.file(c.backups[0])), original);
      EXPECT_EQ(read_file(dir.file(c.backups[1])), once);
    }
    EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-new")));
    EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-old")));
  }
  // existing: numbered once a numbered backup is there.
  temporary_directory dir;
  // With no option, a numbered backup already in the folder turns the default from simple to
  // numbered: beside .~1~ the next is .~2~, and inform.dat~ is not made.
  write_file(dir.file("inform.dat"), numbered_file(3));
  write_file(dir.file("inform.dat.~1~"), "older");
  EXPECT_EQ(run_in(dir, {"remove", "3"}).exit_status, 0);
  EXPECT_EQ(read_file(dir.file("inform.dat.~2~")), numbered_file(3));
  EXPECT_FALSE(file_exists(dir.file("inform.dat~")));
}

// All numbers are checked before anything is written. Record 2 exists and would have been removed,
// but the three bad numbers beside it refuse the whole command, each with a line in the order
// given.
TEST(personreg_file, remove_refuses_numbers_of_no_record_and_changes_nothing) {
  temporary_directory dir;
  const std::string original = numbered_file(3) + "tail";
  write_file(dir.file("inform.dat"), original);
  const run_result r = run_in(dir, {"remove", "2", "4", "0", "x"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(lines_of(r.err),
            (std::vector<std::string>{"personreg-file: inform.dat: no record 4 (the file holds 3 whole records)",
                                      "personreg-file: inform.dat: no record 0 (the file holds 3 whole records)",
                                      "personreg-file: inform.dat: no record x (the file holds 3 whole records)",
                                      "personreg-file: inform.dat: nothing was removed"}));
  EXPECT_EQ(read_file(dir.file("inform.dat")), original);
  EXPECT_FALSE(file_exists(dir.file("inform.dat~")));
  EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-new")));
}

TEST(personreg_file, a_rewrite_keeps_the_owner_and_refuses_a_symbolic_link) {
  temporary_directory dir;
  const std::string original = numbered_file(2) + "torn";
  write_file(dir.file("real.dat"), original);
  // The link's target is relative and is looked up in the link's own folder. A rewrite ends by
  // giving the new file the old name; done on a link, that would put a plain file in the link's
  // place and leave real.dat as it was, so the command refuses.
  ASSERT_EQ(::symlink("real.dat", dir.file("inform.dat").c_str()), 0);
  const run_result linked = run_in(dir, {"repair"});
  EXPECT_EQ(linked.exit_status, 2);
  EXPECT_EQ(linked.err,
            "personreg-file: inform.dat: a symbolic link; nothing was changed (rewrite the file it leads to, with "
            "--file)\n");
  EXPECT_EQ(read_file(dir.file("real.dat")), original);
  EXPECT_EQ(run_in(dir, {"--file", "real.dat", "repair"}).exit_status, 0);
  EXPECT_EQ(read_file(dir.file("real.dat")), numbered_file(2));
  // Only root may give a file to another user, so the rest needs root. What stands above has been
  // checked by then.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "another owner needs root";
  }
  // A register of another user appends to the file a rewrite by root made.
  ASSERT_EQ(::chown(dir.file("real.dat").c_str(), 65534, 65534), 0);
  EXPECT_EQ(run_in(dir, {"--file=real.dat", "remove", "1"}).exit_status, 0);
  struct stat status {};
  // A rewrite by root makes a file that belongs to root. If the owner and the group were not
  // carried over, the user whose register made the file could no longer append to it.
  ASSERT_EQ(::stat(dir.file("real.dat").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
}

TEST(personreg_file, repair_cuts_a_torn_tail_and_leaves_a_whole_file_alone) {
  temporary_directory dir;
  write_file(dir.file("inform.dat"), numbered_file(2) + "torn");
  const run_result r = run_in(dir, {"repair"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The line tells where the cut bytes went: the old file, tail included, is kept as the backup,
  // so a repair can be undone by hand.
  EXPECT_EQ(r.out, "inform.dat: the torn tail is cut off, 2 whole records kept; the old file is inform.dat~\n");
  EXPECT_EQ(read_file(dir.file("inform.dat")), numbered_file(2));
  EXPECT_EQ(read_file(dir.file("inform.dat~")), numbered_file(2) + "torn");
  ::unlink(dir.file("inform.dat~").c_str());
  // A new file left by a rewrite that stopped is taken away under the lock.
  write_file(dir.file("inform.dat.rewrite-new"), "stale");
  // One record and 1 byte, so that there is again something to repair. The leftover new file was
  // planted just before and must not stop this run or end up in its result.
  write_file(dir.file("inform.dat"), numbered_file(1) + "x");
  const run_result stale = run_in(dir, {"repair"});
  EXPECT_EQ(stale.exit_status, 0);
  EXPECT_EQ(stale.err,
            "personreg-file: inform.dat: removed inform.dat.rewrite-new, left by a rewrite that did not end\n");
  EXPECT_EQ(read_file(dir.file("inform.dat")), numbered_file(1));
  ::unlink(dir.file("inform.dat~").c_str());
  const run_result whole = run_in(dir, {"repair"});
  EXPECT_EQ(whole.exit_status, 0);
  // A file with no torn tail is not rewritten at all. The missing backup below shows it, as a
  // rewrite would have made one.
  EXPECT_EQ(whole.out, "inform.dat: no torn tail; nothing to repair\n");
  EXPECT_FALSE(file_exists(dir.file("inform.dat~")));
}

TEST(personreg_file, set_changes_the_fields_given_in_place_and_keeps_every_other_byte) {
  const std::string original = numbered_file(3) + "tail";
  // Record 2 as numbered_file has it, with some fields changed.
  const auto second = [](std::string_view name, std::string_view rest, numeric::widths::int16 age,
                         numeric::widths::int16 day, numeric::widths::int16 month, numeric::widths::int16 year) {
    // Each case writes out all the fields of record 2, the unchanged ones with the values
    // numbered_file gives them: "Person 2", "rest", the age 2 and 1, 1, 1990. A `set` that touched
    // a field it was not given would show.
    return image_of(person_of(name, rest, age, day, month, year));
  };
  const std::string kept_tail =
      "personreg-file: inform.dat: the torn tail is kept at the end (personreg-file repair cuts it)\n";
  struct set_case {
    const char* what;
    std::vector<std::string> arguments;
    std::string record;  // record 2 after the command; empty when refused
    int status;
    std::string err;
    std::string backup;  // the backup's name when one is made
  };
  // With the name unchanged, the bytes "rest" behind it stay; with a new name the whole field is
  // filled with zeros after it, so no part of the old name is left. Negative values are read in
  // both spellings, --day=-5 and --month -32768. Values are held to the same limits as in `add`:
  // 39 bytes and 16 bits with a sign.
  const std::vector<set_case> cases = {
      {"the age alone",
       {"set", "2", "--age", "31"},
       second("Person 2", "rest", 31, 1, 1, 1990),
       0,
       kept_tail,
       "inform.dat~"},
      {"the day, as --day=VALUE, negative",
       {"set", "--day=-5", "2"},
       second("Person 2", "rest", 2, -5, 1, 1990),
       0,
       kept_tail,
       "inform.dat~"},
      {"the month and the year at the edges of 16 bits",
       {"set", "2", "--month", "-32768", "--year", "32767"},
       second("Person 2", "rest", 2, 1, -32768, 32767),
       0,
       kept_tail,
       "inform.dat~"},
      {"a new name fills the field with zeros",
       {"set", "2", "--name", "Al"},
       second("Al", "", 2, 1, 1, 1990),
       0,
       kept_tail,
       "inform.dat~"},
      {"a name of 39 bytes",
       {"set", "2", "--name", std::string(39, 'n')},
       second(std::string(39, 'n'), "", 2, 1, 1, 1990),
       0,
       kept_tail,
       "inform.dat~"},
      {"every field, with a numbered backup",
       {"set", "2", "--name=Zoe", "--age=7", "--day=8", "--month=9", "--year=2001", "--backup=numbered"},
       second("Zoe", "", 7, 8, 9, 2001),
       0,
       kept_tail,
       "inform.dat.~1~"},
      {"no backup when told so",
       {"set", "2", "--age", "5", "--backup=none"},
       second("Person 2", "rest", 5, 1, 1, 1990),
       0,
       kept_tail,
       ""},
      {"a name of 40 bytes",
       {"set", "2", "--name", std::string(40, 'n')},
       "",
       1,
       "personreg-file: inform.dat: the change is refused: the name is longer than 39 bytes; nothing was changed\n",
       ""},
      {"an age outside 16 bits",
       {"set", "2", "--age", "32768"},
       "",
       1,
       "personreg-file: inform.dat: the change is refused: the age is no whole number from -32768 to 32767; nothing "
       "was changed\n",
       ""},
      {"a year that is no number",
       {"set", "2", "--year", "19x0"},
       "",
       1,
       "personreg-file: inform.dat: the change is refused: the year is no whole number from -32768 to 32767; nothing "
       "was changed\n",
       ""},
      {"a number of no record",
       {"set", "4", "--age", "1"},
       "",
       1,
       "personreg-file: inform.dat: no record 4 (the file holds 3 whole records)\n"
       "personreg-file: inform.dat: nothing was changed\n",
       ""},
      {"record 0",
       {"set", "0", "--age", "1"},
       "",
       1,
       "personreg-file: inform.dat: no record 0 (the file holds 3 whole records)\n"
       "personreg-file: inform.dat: nothing was changed\n",
       ""},
      {"no field", {"set", "2"}, "", 2, "", ""},
      {"two numbers", {"set", "1", "2", "--age", "1"}, "", 2, "", ""},
      {"no number", {"set", "--age", "1"}, "", 2, "", ""},
  };
  for (const set_case& c : cases) {
    SCOPED_TRACE(c.what);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), original);
    const run_result r = run_in(dir, c.arguments);
    EXPECT_EQ(r.exit_status, c.status);
    // Usage errors are only asked to say something here; the exact lines of the three cases are
    // checked with the rest of the command line.
    if (c.status == 2) {
      EXPECT_NE(r.err, "") << "a usage line";
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    // An empty record marks a refused case: the file is unchanged, standard output is empty and no
    // backup was made, as nothing was rewritten.
    if (c.record.empty()) {
      EXPECT_EQ(read_file(dir.file("inform.dat")), original);
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(file_exists(dir.file("inform.dat~")));
      continue;
    }
    // Records 1 and 3 and the tail as they were, record 2 where it was.
    EXPECT_EQ(read_file(dir.file("inform.dat")), original.substr(0, 48) + c.record + original.substr(96));
    // Without a backup the report must not name one, and the simple backup's name must be absent.
    if (c.backup.empty()) {
      EXPECT_EQ(r.out, "inform.dat: record 2 set\n");
      EXPECT_FALSE(file_exists(dir.file("inform.dat~")));
    } else {
      EXPECT_EQ(r.out, joined({"inform.dat: record 2 set; the old file is ", c.backup, "\n"}));
      EXPECT_EQ(read_file(dir.file(c.backup)), original);
    }
    EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-new")));
    EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-old")));
  }
}

// ---------------------------------------------------------------------------
// The command line and the files refused

// Standard output or error that is the data file (by any of its names), or
// the file a simple backup is to replace: a listing appended to the register
// became records of it, a report line landed between its records, and the
// line of a rewrite went into the old file, now its backup. Standard output
// refuses the command before its first byte; standard error alone only loses
// the report lines, and the command goes on.
TEST(personreg_file, standard_output_or_error_into_the_data_file_or_its_backup_writes_nothing_there) {
  const std::string original = numbered_file(2) + "tail";
  // Text that is no record, standing where a simple backup would go. It shows afterwards whether
  // the backup was replaced, left alone or written to.
  const std::string previous = "PREV\n";
  const std::string on_data = "personreg-file: inform.dat: standard output is this data file; nothing was done\n";
  temporary_directory plain;
  write_file(plain.file("inform.dat"), original);
  // The listing of an undisturbed run, taken once. It is the expected output of the case in which
  // only standard error goes into the data file and the listing has to go on as usual.
  const std::string listing = run_in(plain, {"list"}).out;
  ASSERT_NE(listing, "");
  // Any status but 0: a usage error, whatever its status.
  constexpr int not_zero = -1;
  struct stream_case {
    const char* why;
    std::string shell;  // run by sh, with $0 the program
    int status;
    std::string err;
    std::string out;
    std::string file;    // inform.dat after the run
    std::string backup;  // inform.dat~ after the run
  };
  // The shell opens the file for appending before the program starts, so the program can only look
  // at what its descriptors lead to. Two cases go through a hard link, where the names differ and
  // the file is the same, so a comparison of names would miss it. With both streams in the data
  // file there is nowhere to say why, and the status 2 is all that is left.
  const std::vector<stream_case> cases = {
      {"list appended to the data file", "exec \"$0\" list >> inform.dat", 2, on_data, "", original, previous},
      {"check appended to the data file", "exec \"$0\" check >> inform.dat", 2, on_data, "", original, previous},
      {"JSON list through another name of the data file",
       "ln inform.dat other && exec \"$0\" list --format json >> other", 2,
       "personreg-file: inform.dat: standard output is this data file; nothing was done\n", "", original, previous},
      {"a data file named by --file", "ln inform.dat data && exec \"$0\" --file data list >> data", 2,
       "personreg-file: data: standard output is this data file; nothing was done\n", "", original, previous},
      {"remove appended to the data file, which becomes the backup", "exec \"$0\" remove 1 >> inform.dat", 2, on_data,
       "", original, previous},
      {"remove appended to the backup-to-be, which the backup replaces", "exec \"$0\" remove 1 >> inform.dat~", 2,
       "personreg-file: inform.dat~: standard output is this file, which the backup of inform.dat would replace; "
       "nothing was done\n",
       "", original, previous},
      {"repair appended to the backup-to-be of a suffix given", "exec \"$0\" -S .bak repair >> inform.dat.bak", 2,
       "personreg-file: inform.dat.bak: standard output is this file, which the backup of inform.dat would replace; "
       "nothing was done\n",
       "", original, previous},
      {"output and error both into the data file: not a byte anywhere", "exec \"$0\" list >> inform.dat 2>&1", 2, "",
       "", original, previous},
      {"help appended to the data file", "exec \"$0\" --help >> inform.dat", 2, on_data, "", original, previous},
      {"a refused import's lines into the data file", "exec \"$0\" import bad.csv 2>> inform.dat", 1, "", "", original,
       previous},
      {"a refused add's line into the data file", "exec \"$0\" add Ann 30 1 2 99999 2>> inform.dat", 1, "", "",
       original, previous},
      {"a usage line into the data file", "exec \"$0\" --no-such-option list 2>> inform.dat", not_zero, "", "",
       original, previous},
      {"list with its errors into the data file: the listing goes on, the torn tail is only in the status",
       "exec \"$0\" list 2>> inform.dat", 1, "", listing, original, previous},
      {"remove with its errors into the backup-to-be: done, the torn tail's line lost with the old backup",
       "exec \"$0\" remove 1 2>> inform.dat~", 0, "",
       "inform.dat: 1 record removed, 1 kept; the old file is inform.dat~\n", without_records(original, {1}), original},
      {"a numbered backup replaces no file: its line goes where it was sent",
       "exec \"$0\" --backup=numbered remove 1 >> inform.dat~", 0,
       "personreg-file: inform.dat: the torn tail is kept at the end (personreg-file repair cuts it)\n", "",
       without_records(original, {1}),
       previous + "inform.dat: 1 record removed, 1 kept; the old file is inform.dat.~1~\n"},
  };
  for (const stream_case& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), original);
    write_file(dir.file("inform.dat~"), previous);
    write_file(dir.file("bad.csv"), "name,age,day,month,year\nAnn,30,1,2,99999\n");
    // sh takes the first argument after the command text as $0, here the program's path. The
    // `exec` in each command puts the program in the shell's place, so the status and the signal
    // are the program's own.
    const run_result r = test_support::run_program(
        {.argv = {"/bin/sh", "-c", c.shell, PERSONREG_FILE_PATH}, .working_directory = dir.path()});
    EXPECT_EQ(r.signal, 0);
    if (c.status == not_zero) {
      EXPECT_NE(r.exit_status, 0);
    } else {
      EXPECT_EQ(r.exit_status, c.status);
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    // Checked in all the cases, also where the command succeeded: the lines it printed must have
    // gone elsewhere or been dropped.
    EXPECT_EQ(read_file(dir.file("inform.dat")), c.file) << "the data file holds records and nothing else";
    EXPECT_EQ(read_file(dir.file("inform.dat~")), c.backup);
    EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-new")));
  }
}

// Usage errors end in this line. The list is taken by value, so the caller's lines are left as
// they were and a braced list can be passed directly.
std::vector<std::string> with_try_line(std::vector<std::string> lines) {
  lines.emplace_back("Try 'personreg-file --help' for more information.");
  return lines;
}

// The lines cp gives after a wrong backup word, and the like for a format.
const std::vector<std::string> backup_words_lines = {
    "Valid arguments are:",  "  - 'none', 'off'",   "  - 'simple', 'never'",
    "  - 'existing', 'nil'", "  - 'numbered', 't'",
};

// Puts a message, the words that would have been valid and the Try line in the order in which the
// program prints them.
std::vector<std::string> lines_then(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return with_try_line(std::move(lines));
}

TEST(personreg_file, the_command_line_and_what_is_no_data_file) {
  temporary_directory dir;
  const run_result help = run_in(dir, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.substr(0, 22), "Usage: personreg-file ");
  // An abbreviation is enough where only one option begins that way. --vers does; --f, among the
  // cases below, is shared by --file and --format and is refused.
  const run_result version = run_in(dir, {"--vers"});
  EXPECT_EQ(version.exit_status, 0);
  const std::vector<std::string> version_lines = lines_of(version.out);
  ASSERT_EQ(version_lines.size(), 5u) << version.out;
  EXPECT_EQ(version_lines[0].substr(0, 34), "personreg-file (console-programs) ") << "NAME (PACKAGE) VERSION";
  // The first 34 characters are the program's name and its package, with a space at the end. What
  // follows may be made of digits and dots only, so the test holds for any release.
  EXPECT_EQ(version_lines[0].substr(34).find_first_not_of("0123456789."), std::string::npos) << version_lines[0];
  EXPECT_EQ(version_lines[1], "Copyright (C) 2026 The console-programs authors") << "as LICENSE names the holder";
  EXPECT_EQ(version_lines[2].substr(0, 12), "License MIT ");
  struct usage_case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<std::string> lines;  // the whole of standard error
    int status;
    const char* why;
  };
  // Each case compares the whole of standard error, which pins the order of the lines as well as
  // the words. A wrong value names its source: '--suffix' or '$SIMPLE_BACKUP_SUFFIX', '--format',
  // 'backup type' or '$VERSION_CONTROL'. A suffix is refused when it would lead into another
  // folder, when it is empty and the backup would be the data file itself, or when it is a name
  // the rewrite uses.
  const std::vector<usage_case> cases = {
      {{}, {}, with_try_line({"personreg-file: no command given"}), 2, "no command"},
      {{"lsit"}, {}, with_try_line({"personreg-file: unknown command 'lsit'"}), 2, "a command misspelt"},
      {{"list", "--colour"},
       {},
       with_try_line({"personreg-file: unrecognized option '--colour'"}),
       2,
       "an option no command has"},
      {{"--f", "list"},
       {},
       with_try_line({"personreg-file: option '--f' is ambiguous; possibilities: '--file' '--format'"}),
       2,
       "a beginning that two options share is refused, not taken as the first"},
      {{"--help=x"},
       {},
       with_try_line({"personreg-file: option '--help' doesn't allow an argument"}),
       2,
       "a value to an option of none"},
      {{"list", "--file"},
       {},
       with_try_line({"personreg-file: option '--file' requires an argument"}),
       2,
       "a value missing at the end"},
      {{"-x", "list"}, {}, with_try_line({"personreg-file: invalid option -- 'x'"}), 2, "a short option unknown"},
      {{"remove", "1", "-S"},
       {},
       with_try_line({"personreg-file: option requires an argument -- 'S'"}),
       2,
       "-S without its suffix"},
      {{"list", "--format", "xml"},
       {},
       lines_then({"personreg-file: invalid argument 'xml' for '--format'"},
                  {"Valid arguments are:", "  - 'text'", "  - 'csv'", "  - 'json'", "  - 'jsonl'"}),
       2,
       "a format that is none"},
      {{"import", "--format=text", "rows.txt"},
       {},
       lines_then({"personreg-file: invalid argument 'text' for '--format'"},
                  {"Valid arguments are:", "  - 'csv'", "  - 'json'", "  - 'jsonl'"}),
       2,
       "import reads no text, and says so with its Try line"},
      {{"list", "extra"},
       {},
       with_try_line({"personreg-file: extra operand 'extra'"}),
       2,
       "an operand to a command of none"},
      {{"add", "A", "1", "1", "1", "1", "1990"},
       {},
       with_try_line({"personreg-file: extra operand '1990'"}),
       2,
       "add with a sixth operand"},
      {{"add", "A", "1", "1", "1"}, {}, with_try_line({"personreg-file: missing operand"}), 2, "add with four"},
      {{"import"}, {}, with_try_line({"personreg-file: missing operand"}), 2, "import without its input"},
      {{"import", "a.csv", "b.csv"},
       {},
       with_try_line({"personreg-file: extra operand 'b.csv'"}),
       2,
       "import of two inputs"},
      {{"remove"}, {}, with_try_line({"personreg-file: missing operand"}), 2, "remove without a number"},
      {{"set", "2"},
       {},
       with_try_line({"personreg-file: set takes at least one of --name, --age, --day, --month and --year"}),
       2,
       "set with nothing to change"},
      {{"set", "--age=3"}, {}, with_try_line({"personreg-file: missing operand"}), 2, "set without its number"},
      {{"set", "1", "2", "--age=3"},
       {},
       with_try_line({"personreg-file: extra operand '2'"}),
       2,
       "set mends one record at a time"},
      {{"check", "--format=csv"},
       {},
       with_try_line({"personreg-file: --format is for list and import, not 'check'"}),
       2,
       "an option of another command"},
      {{"-b", "add", "A", "1", "1", "1", "1"},
       {},
       with_try_line({"personreg-file: --backup and --suffix are for remove, repair and set, not 'add'"}),
       2,
       "-b to a command that makes no backup"},
      {{"list", "--age=3"},
       {},
       with_try_line({"personreg-file: --name, --age, --day, --month and --year are for set, not 'list'"}),
       2,
       "a field to a command that mends none"},
      {{"--past-count", "remove", "1"},
       {},
       with_try_line({"personreg-file: --past-count is for import, not 'remove'"}),
       2,
       "the count's option to a command that imports nothing"},
      {{"remove", "--backup=sometimes", "1"},
       {},
       lines_then({"personreg-file: invalid argument 'sometimes' for 'backup type'"}, backup_words_lines),
       2,
       "a wrong backup word lists all eight, as cp does"},
      {{"remove", "--backup=n", "1"},
       {},
       lines_then({"personreg-file: ambiguous argument 'n' for 'backup type'"}, backup_words_lines),
       2,
       "the beginning of none, never, nil and numbered"},
      {{"repair"},
       {"VERSION_CONTROL=sometimes"},
       lines_then({"personreg-file: invalid argument 'sometimes' for '$VERSION_CONTROL'"}, backup_words_lines),
       2,
       "a wrong word in the environment, for a command that makes a backup"},
      {{"--suffix=a/b", "remove", "1"},
       {},
       with_try_line({"personreg-file: invalid suffix 'a/b' for '--suffix': a backup suffix has no slash"}),
       2,
       "a backup in another folder"},
      {{"remove", "1"},
       {"SIMPLE_BACKUP_SUFFIX=/../x"},
       with_try_line(
           {"personreg-file: invalid suffix '/../x' for '$SIMPLE_BACKUP_SUFFIX': a backup suffix has no slash"}),
       2,
       "the same from the environment"},
      {{"-S", ".rewrite-new", "repair"},
       {},
       with_try_line(
           {"personreg-file: invalid suffix '.rewrite-new' for '--suffix': the rewrite uses that name itself"}),
       2,
       "the backup would be the rewrite's new file"},
      {{"--backup=simple", "remove", "1"},
       {"SIMPLE_BACKUP_SUFFIX=.rewrite-old"},
       with_try_line({"personreg-file: invalid suffix '.rewrite-old' for '$SIMPLE_BACKUP_SUFFIX': the rewrite uses "
                      "that name itself"}),
       2,
       "the backup would be the rewrite's second name of the old file"},
      {{"--suffix=", "remove", "1"},
       {},
       with_try_line({"personreg-file: invalid suffix '' for '--suffix': a backup suffix is not empty"}),
       2,
       "a backup that would be the data file itself"},
  };
  // A record and a torn tail: with something to repair in the file, a `repair` that overlooked its
  // bad option would change it.
  const std::string original = image_of(person_of("Kept", "", 1, 2, 3, 1990)) + "torn";
  for (const usage_case& c : cases) {
    temporary_directory here;
    write_file(here.file("inform.dat"), original);
    std::vector<std::string> argv = {PERSONREG_FILE_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const run_result r = test_support::run_program(
        {.argv = std::move(argv), .working_directory = here.path(), .extra_environment = c.environment});
    EXPECT_EQ(r.exit_status, c.status) << c.why;
    EXPECT_EQ(lines_of(r.err), c.lines) << c.why;
    EXPECT_EQ(r.out, "") << c.why;
    EXPECT_EQ(read_file(here.file("inform.dat")), original) << c.why;
    // Counts the folder's entries, without the dot entries, which the iterator leaves out. One
    // entry means that only the data file is there: a usage error is found before a lock file, a
    // new file or a backup could be made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(here.path()), std::filesystem::directory_iterator()), 1)
        << c.why << ": no file made beside the data file";
  }
  // A FIFO and a device are refused at once, without blocking in the open.
  ASSERT_EQ(::mkfifo(dir.file("inform.dat").c_str(), 0600), 0);
  for (const char* command : {"list", "check", "remove", "repair"}) {
    const run_result r = run_in(dir, {command, "1"});
    (void)r;
    // `remove` is the one of the four that needs an operand. Without it the run would end as a
    // usage error, before the file is looked at.
    const run_result plain = run_in(dir, std::string(command) == "remove" ? std::vector<std::string>{command, "1"}
                                                                          : std::vector<std::string>{command});
    EXPECT_EQ(plain.exit_status, 2) << command;
    EXPECT_NE(plain.err.find("personreg-file: inform.dat: cannot open: not a regular file"), std::string::npos)
        << command << plain.err;
  }
  // The kind of the file is checked for appending as well: /dev/zero accepts a write and throws it
  // away, so an `add` to it would seem to have worked.
  const run_result device = run_in(dir, {"--file", "/dev/zero", "add", "A", "1", "1", "1", "1"});
  EXPECT_EQ(device.exit_status, 2);
  EXPECT_EQ(device.err, "personreg-file: /dev/zero: cannot open for appending: not a regular file\n");
}

// Where the backup takes its control and suffix from: an option, else
// VERSION_CONTROL and SIMPLE_BACKUP_SUFFIX as cp reads them (what cp made
// for each row, run in a folder of its own, is the answer written here).
TEST(personreg_file, the_backup_takes_the_options_then_the_environment_as_cp_does) {
  struct backup_case {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    const char* backup;  // the one name beside the data file, or null for none
    const char* why;
  };
  // Each source is asked in turn: a word or suffix given as an option, then the variable, then the
  // default. --backup without a word, or with an empty one, leaves the control to the variable,
  // and an empty variable counts as unset. Numbered backups have a form of their own, so the
  // suffix .s has no effect beside VERSION_CONTROL=numbered. Abbreviations work where they are
  // unique: nu, ne, o and e.
  const std::vector<backup_case> cases = {
      {{}, {"VERSION_CONTROL=numbered"}, "inform.dat.~1~", "the kept-by-default backup takes the variable's word"},
      {{"-b"}, {"VERSION_CONTROL=numbered"}, "inform.dat.~1~", "-b takes it"},
      {{"--backup"}, {"VERSION_CONTROL=t"}, "inform.dat.~1~", "--backup with no word takes it"},
      {{"--backup="}, {"VERSION_CONTROL=numbered"}, "inform.dat.~1~", "--backup= with an empty word takes it"},
      {{"--suffix=.s"}, {"VERSION_CONTROL=numbered"}, "inform.dat.~1~", "--suffix alone leaves the control to it"},
      {{"--backup=simple"}, {"VERSION_CONTROL=numbered"}, "inform.dat~", "a word given outranks it"},
      {{"--backup=nil"}, {"VERSION_CONTROL=none"}, "inform.dat~", "existing, with no numbered backup there"},
      {{}, {"VERSION_CONTROL=off"}, nullptr, "off: no backup"},
      {{}, {"VERSION_CONTROL=nu"}, "inform.dat.~1~", "an abbreviation in the variable"},
      {{}, {"VERSION_CONTROL="}, "inform.dat~", "an empty variable is one not set"},
      {{}, {"SIMPLE_BACKUP_SUFFIX=.bak"}, "inform.dat.bak", "the variable's suffix"},
      {{"-S", ".s"}, {"SIMPLE_BACKUP_SUFFIX=.bak"}, "inform.dat.s", "-S outranks it"},
      {{"--suffix=.s"},
       {"SIMPLE_BACKUP_SUFFIX=a/b"},
       "inform.dat.s",
       "the variable is not read when --suffix is given"},
      {{}, {"SIMPLE_BACKUP_SUFFIX="}, "inform.dat~", "an empty suffix variable is one not set"},
      {{"--backup=nu"}, {}, "inform.dat.~1~", "nu is numbered"},
      {{"--backup=ne"}, {}, "inform.dat~", "ne is never, simple"},
      {{"--backup=o"}, {}, nullptr, "o is off"},
      {{"--backup=e", "-S", ".old"}, {}, "inform.dat.old", "e is existing"},
      {{"--backup=simple"},
       {"VERSION_CONTROL=t", "SIMPLE_BACKUP_SUFFIX=.bak"},
       "inform.dat.bak",
       "the word from the option, the suffix from the environment"},
  };
  for (const backup_case& c : cases) {
    temporary_directory dir;
    const std::string original = numbered_file(2);
    write_file(dir.file("inform.dat"), original);
    std::vector<std::string> argv = {PERSONREG_FILE_PATH, "remove", "1"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const run_result r = test_support::run_program(
        {.argv = std::move(argv), .working_directory = dir.path(), .extra_environment = c.environment});
    EXPECT_EQ(r.exit_status, 0) << c.why << ": " << r.err;
    // The names in the folder are compared as a whole set, which catches a backup under a second
    // name, or a leftover of the rewrite, as well as one that is missing.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string());
    }
    std::set<std::string> wanted = {"inform.dat"};
    if (c.backup != nullptr) {
      wanted.insert(c.backup);
      EXPECT_EQ(read_file(dir.file(c.backup)), original) << c.why;
    }
    EXPECT_EQ(names, wanted) << c.why;
  }
  // Commands that make no backup do not read the variables at all.
  temporary_directory dir;
  write_file(dir.file("inform.dat"), numbered_file(1));
  const run_result list =
      test_support::run_program({.argv = {PERSONREG_FILE_PATH, "list"},
                                 .working_directory = dir.path(),
                                 .extra_environment = {"VERSION_CONTROL=sometimes", "SIMPLE_BACKUP_SUFFIX=a/b"}});
  EXPECT_EQ(list.exit_status, 0) << list.err;
}

// Every hint that names a command names the data file too, when it is not
// the default, in a form the shell gives back as it is written.
TEST(personreg_file, a_hint_names_the_data_file_the_command_worked_on) {
  struct hint_case {
    const char* file;
    const char* shown;  // how the hint names it
  };
  // Quotes appear only where a shell would read the name differently. A = or a ~ matters at the
  // front and not in the middle, so ~x.dat is quoted and a=b,c:d@e%f+g.dat is not. A quote inside
  // ends the quoting, stands escaped and starts it anew: 'it'\''s.dat'. A line feed needs the
  // $'...' form, so that the hint stays on one line.
  const std::vector<hint_case> cases = {
      {"inform.dat", ""},
      {"other.dat", "--file other.dat "},
      {"my register", "--file 'my register' "},
      {"it's.dat", "--file 'it'\\''s.dat' "},
      {"=x.dat", "--file '=x.dat' "},
      {"~x.dat", "--file '~x.dat' "},
      {"a=b,c:d@e%f+g.dat", "--file a=b,c:d@e%f+g.dat "},
      {"line\nend", "--file $'line\\x0aend' "},
  };
  for (const hint_case& c : cases) {
    temporary_directory dir;
    const std::string repair = joined({"personreg-file ", c.shown, "repair"});
    const run_result missing = run_in(dir, {"--file", c.file, "list"});
    EXPECT_EQ(missing.exit_status, 2) << c.file;
    // The name stands twice in this message: as it is in front, and quoted in the hint. The text
    // is compared whole and not by lines, because one of the names contains a line feed.
    EXPECT_EQ(missing.err, joined({"personreg-file: ", c.file,
                                   ": cannot open: No such file or directory (an empty register is made with: "
                                   "personreg-file ",
                                   c.shown, "create)\n"}))
        << c.file;
    write_file(dir.file(c.file), numbered_file(2) + "torn");
    const run_result list = run_in(dir, {"list", "--file", c.file});
    EXPECT_EQ(list.err, joined({"personreg-file: ", c.file, ": a torn tail of 4 bytes after record 2 is not listed (",
                                repair, " cuts it)\n"}))
        << c.file;
    const run_result check = run_in(dir, {"check", "--file", c.file});
    // Only the first line is compared here. The report's closing line carries the bare name, and
    // lines_of would break it in two for the name with a line feed.
    EXPECT_EQ(lines_of(check.out).front(),
              joined({"record 3: a torn tail of 4 bytes, not a whole record (", repair, " cuts it)"}))
        << c.file;
    // The fourth hint of the case, from a rewrite that keeps the tail. --backup=none spares the
    // folder a further file named after each odd name.
    const run_result remove = run_in(dir, {"--file", c.file, "remove", "1", "--backup=none"});
    EXPECT_EQ(remove.exit_status, 0) << remove.err;
    EXPECT_EQ(remove.err,
              joined({"personreg-file: ", c.file, ": the torn tail is kept at the end (", repair, " cuts it)\n"}))
        << c.file;
  }
}

// A refused row of an import is FILE:L, as compilers and sort name a line.
TEST(personreg_file, a_refused_row_is_named_by_its_file_and_line) {
  temporary_directory dir;
  write_file(dir.file("inform.dat"), "");
  write_file(dir.file("rows.csv"), "name,age,day,month,year\nAnn,1,1,1,1990\nBob,1,1\n");
  const run_result r = run_in(dir, {"import", "rows.csv"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{
                                 "personreg-file: rows.csv:3: not the 5 fields name,age,day,month,year",
                                 "personreg-file: inform.dat: 1 row refused; nothing was imported",
                             }));
}

// ---------------------------------------------------------------------------
// Registers appending while records are removed

TEST(personreg_file, registers_appending_during_rewrites_lose_nobody) {
  // 16 registers with 30 persons each add 480 records to 4 seeds. The 484 stay well below the
  // 1,365 the register counts, so the file's size plays no part in this test.
  constexpr int appenders = 16;
  constexpr int persons = 30;
  constexpr int seeds = 4;
  temporary_directory dir;
  std::string seed_records;
  for (int k = 0; k < seeds; ++k) {
    seed_records += image_of(person_of("seed", "", 1, 1, 1, 1990));
  }
  write_file(dir.file("inform.dat"), seed_records);
  // Each register is typed to person by person, a few milliseconds apart,
  // so that its appends are spread over the time the rewrites run.
  std::vector<std::thread> threads;
  // Made in its full size before the threads start. Each thread writes its own element and the
  // main thread reads them after the joins, so no lock is needed and the vector never moves.
  std::vector<run_result> results(appenders);
  for (int a = 0; a < appenders; ++a) {
    // `a` is captured by value, because the loop changes it while the threads are running. The
    // rest is captured by reference and outlives the threads, which are joined further down.
    threads.emplace_back([&, a] {
      test_support::process p = test_support::spawn({.argv = {PERSONREG_PATH},
                                                     .input = test_support::input_pipe{},
                                                     .working_directory = dir.path(),
                                                     .time_limit = std::chrono::seconds(60)});
      for (int k = 0; k < persons; ++k) {
        // One round of the register's questions: the name, the age 30, the date 1 2 1990 and
        // whether to go on. The answer is y up to the last person and n after it, so the register
        // ends by itself. Names such as p3-17 are unique over all registers, which lets the check
        // below find a lost or doubled person.
        p.write_input(joined(
            {"p", std::to_string(a), "-", std::to_string(k), "\n30\n1 2 1990\n", k + 1 < persons ? "y\n" : "n\n"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
      }
      p.close_input();
      results[static_cast<std::size_t>(a)] = p.run_to_end();
    });
  }
  // Record 1 is a seed as long as seeds are left: appends go after them.
  std::vector<run_result> rewrites;
  // Three removes and two repairs, 25 ms apart, over registers that need at least 30 * 4 = 120 ms
  // for their persons. A remove copies the file and swaps the names, so a register that appended
  // to the old file after the copy would lose its person; the count at the end would show it.
  for (const char* command : {"remove", "repair", "remove", "remove", "repair"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    rewrites.push_back(std::string(command) == "remove" ? run_in(dir, {"--backup=none", command, "1"})
                                                        : run_in(dir, {command}));
  }
  for (std::thread& t : threads) {
    t.join();
  }
  // Guards the test against passing without testing anything: if the registers ended before the
  // first remove or started after the last, no append would have met a rewrite.
  std::size_t removes_among_appends = 0;
  for (const run_result& r : rewrites) {
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::size_t kept = r.out.find(" kept");
    if (kept != std::string::npos) {
      // Reads the number in front of " kept". In "1 record removed, 123 kept" the search back from
      // the space before "kept" finds the one before 123. A repair that had nothing to do prints
      // no such word and is passed over.
      const std::size_t from = r.out.rfind(' ', kept - 1) + 1;
      const int count = std::stoi(r.out.substr(from, kept - from));
      // More than the 4 seeds kept means that appends had begun, fewer than 480 that they had not
      // ended.
      removes_among_appends += count > seeds && count < appenders * persons ? 1 : 0;
    }
  }
  EXPECT_GT(removes_among_appends, 0u) << "no remove ran while the registers appended";
  for (const run_result& r : results) {
    EXPECT_FALSE(r.timed_out);
    // A register that cannot store a person says so without necessarily failing, so its messages
    // are searched too.
    EXPECT_EQ(r.err.find("not saved"), std::string::npos) << r.err;
  }
  const std::string file = read_file(dir.file("inform.dat"));
  ASSERT_EQ(file.size() % 48, 0u);
  std::multiset<std::string> names;
  for (std::size_t at = 0; at < file.size(); at += 48) {
    // The string is made from the record's start up to the first zero, which is the name. All
    // names here are far shorter than 40 bytes, so the zero lies within the field.
    names.insert(std::string(file.c_str() + at));
  }
  // Three removes of record 1 each took a seed, since new records go to the end of the file: 4 - 3
  // = 1 is left.
  EXPECT_EQ(names.count("seed"), static_cast<std::size_t>(seeds - 3));
  for (int a = 0; a < appenders; ++a) {
    for (int p = 0; p < persons; ++p) {
      const std::string name = joined({"p", std::to_string(a), "-", std::to_string(p)});
      EXPECT_EQ(names.count(name), 1u) << name;
    }
  }
  // 1 + 480 = 481 records and no more. The loop above finds a person lost or doubled; this finds a
  // record that belongs to nobody.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(seeds - 3 + appenders * persons));
}

// ---------------------------------------------------------------------------
// The fault walk

run_result run_with_plan(const temporary_directory& dir, const std::vector<std::string>& arguments,
                         const std::string& plan, const std::string& record, const std::string& input) {
  // Uses the build of the program with the fault seam, which takes its plan and the file for its
  // record of calls from two variables. env sets them and then becomes the program. The number of
  // a call in a plan is its place in the record of an earlier run, so both runs must start from
  // the same files, arguments and input.
  std::vector<std::string> argv = {"/usr/bin/env", std::string(test_support::plan_variable) + "=" + plan,
                                   std::string(test_support::record_variable) + "=" + record,
                                   FAULT_SEAM_PERSONREG_FILE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test_support::run_program(
      {.argv = argv, .input = test_support::input_text{input}, .working_directory = dir.path()});
}

// A file of three records, three rows of CSV, and the file they make.
struct import_of_three {
  std::string three = numbered_file(3);
  std::string rows = "name,age,day,month,year\nA,1,1,1,1990\nB,2,2,2,1990\nC,3,3,3,1990\n";
  // Starts as a copy of `three`, to which the constructor adds. Members are initialized in the
  // order of their declaration, so `three` has to stay above this line.
  std::string imported = three;

  import_of_three() {
    for (const char* name : {"A", "B", "C"}) {
      // 'A' gives 1, 'B' 2 and 'C' 3, the numbers that stand in all four columns before the year
      // in the rows above.
      const numeric::widths::int16 n = static_cast<numeric::widths::int16>(name[0] - 'A' + 1);
      imported += image_of(person_of(name, "", n, n, n, 1990));
    }
  }
};

TEST(personreg_file, every_failed_call_of_a_rewrite_or_an_import_leaves_the_original_whole) {
  struct walk {
    std::vector<std::string> arguments;
    std::string original;
    std::string result;
    std::string input;
  };
  const import_of_three fixture;
  const std::string& three = fixture.three;
  const std::string& rows = fixture.rows;
  const std::string& imported = fixture.imported;
  // One walk each for a rewrite that drops a record and keeps the tail, one that cuts the tail,
  // and one that adds rows. The first run of each, with no fault planned, must give `result`
  // before any failure is judged by it.
  const std::vector<walk> walks = {
      {{"remove", "2"}, three + "tail", without_records(three + "tail", {2}), ""},
      {{"repair"}, three + "tail", three, ""},
      {{"import", "-"}, three, imported, rows},
  };
  for (const walk& w : walks) {
    temporary_directory clean_dir;
    write_file(clean_dir.file("inform.dat"), w.original);
    const run_result clean = run_with_plan(clean_dir, w.arguments, "", clean_dir.file("calls"), w.input);
    ASSERT_EQ(clean.exit_status, 0) << w.arguments[0] << clean.err;
    ASSERT_EQ(read_file(clean_dir.file("inform.dat")), w.result);
    const std::vector<test_support::recorded_call> calls = test_support::read_call_record(clean_dir.file("calls"));
    // A record with hardly any calls would mean that the seam is not working. The loop below would
    // then have nothing to fail and would pass without a check.
    ASSERT_GT(calls.size(), 5u);
    // Plans number the calls from 1 while the vector counts from 0, hence calls[k - 1]. Each round
    // starts with a fresh folder and fails a single call, so the outcome belongs to that call.
    for (std::size_t k = 1; k <= calls.size(); ++k) {
      const test_support::recorded_call& call = calls[k - 1];
      temporary_directory dir;
      write_file(dir.file("inform.dat"), w.original);
      const run_result r = run_with_plan(dir, w.arguments, test_support::fail_call(k, EIO), dir.file("calls"), w.input);
      const std::string at_name = read_file(dir.file("inform.dat"));
      const std::string where = w.arguments[0] + ": call " + std::to_string(k) + " " + call.entry + " " +
                                std::to_string(call.fd) + " " + call.path + ": " + r.err;
      EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-new"))) << where;
      // Failing to print to descriptor 1 or 2 does not undo the work: the program prints its
      // report when the file has already been changed, so the result is expected in spite of a
      // status other than 0.
      const bool output = call.entry == "write" && (call.fd == 1 || call.fd == 2);
      // A failure after the change was durable (the old file's second name
      // that cannot be removed, the folder's last sync): the change stands,
      // and is reported.
      const bool after_the_change = r.err.find(": rewritten, but ") != std::string::npos;
      // Two outcomes are allowed and nothing between them. Either the change stands in full, or
      // the run ends with 2, gives a reason and the old file is untouched.
      if (r.exit_status == 0 || output || after_the_change) {
        // The call did no harm (a close after the sync), or it was the
        // report of a change already made.
        EXPECT_EQ(at_name, w.result) << where;
      } else {
        EXPECT_EQ(r.exit_status, 2) << where;
        EXPECT_EQ(at_name, w.original) << where;
        EXPECT_NE(r.err, "") << where;
      }
      // A write of a file that takes only part of it (a full disk): the
      // rest is written, or what was written is cut back.
      if (call.entry == "write" && call.fd > 2) {
        temporary_directory short_dir;
        write_file(short_dir.file("inform.dat"), w.original);
        const run_result cut =
            run_with_plan(short_dir, w.arguments, test_support::shorten_call(k, 10), short_dir.file("calls"), w.input);
        const std::string after = read_file(short_dir.file("inform.dat"));
        // The status decides which file is right: success must mean the complete result, any
        // failure the original. A mixture, such as 10 bytes of a new record at the end, fits
        // neither.
        EXPECT_EQ(after, cut.exit_status == 0 ? w.result : w.original) << "short " << where << cut.err;
      }
    }
  }
}

// A kill at any step of an import leaves the old file or the new one at the
// name, never a part of the rows; the rows go into the new file in one write.
TEST(personreg_file, an_import_killed_at_a_step_leaves_the_old_file_or_the_new) {
  const import_of_three fixture;
  temporary_directory clean_dir;
  write_file(clean_dir.file("inform.dat"), fixture.three);
  const std::vector<std::string> import = {"import", "-"};
  const run_result clean = run_with_plan(clean_dir, import, "", clean_dir.file("calls"), fixture.rows);
  ASSERT_EQ(clean.exit_status, 0) << clean.err;
  const std::vector<test_support::recorded_call> calls = test_support::read_call_record(clean_dir.file("calls"));
  std::size_t writes = 0;
  std::size_t kills = 0;
  bool made = false;
  for (std::size_t k = 1; k <= calls.size(); ++k) {
    const test_support::recorded_call& call = calls[k - 1];
    // Set once the new file has been made. A write recorded before that is not a write of the new
    // file and is not counted.
    made = made || call.entry == "create_new_file";
    const bool file_write = made && call.entry == "write" && call.fd > 2;
    writes += file_write ? 1 : 0;
    // The calls that change what is on the disk or fix it there. A kill before any other call
    // leaves the same state as one before the next of these, so the rest is skipped.
    const bool step = file_write || call.entry == "create_new_file" || call.entry == "sync_file" ||
                      call.entry == "link_file" || call.entry == "rename_file" || call.entry == "unlink_file";
    if (!step) {
      continue;
    }
    ++kills;
    temporary_directory dir;
    write_file(dir.file("inform.dat"), fixture.three);
    const run_result r = run_with_plan(dir, import, test_support::kill_before_call(k), "", fixture.rows);
    const std::string where = joined({"killed before call ", std::to_string(k), " ", call.entry, " ", call.path});
    // Makes sure that the kill took place. A run that ended by itself would leave the new file at
    // the name and satisfy the next check without having tested it.
    EXPECT_EQ(r.signal, SIGKILL) << where;
    const std::string at_name = read_file(dir.file("inform.dat"));
    // Only the name itself is judged. A killed process cannot tidy up, so inform.dat.rewrite-new
    // may be left; the next rewrite takes it away, as the repair test shows.
    EXPECT_TRUE(at_name == fixture.three || at_name == fixture.imported) << where;
  }
  EXPECT_GE(kills, 6u);
  // One write copies the three old records and one adds the rows. An import that wrote row by row
  // would make four here, and a walk through its steps would take that much longer to cover.
  EXPECT_EQ(writes, 2u) << "the old records in one block, the three rows in one write";
}

// create makes its new name durable: the file synced, then its folder.
TEST(personreg_file, create_syncs_the_new_file_and_its_folder) {
  temporary_directory clean_dir;
  const run_result clean = run_with_plan(clean_dir, {"create"}, "", clean_dir.file("calls"), "");
  ASSERT_EQ(clean.exit_status, 0) << clean.err;
  const std::vector<test_support::recorded_call> calls = test_support::read_call_record(clean_dir.file("calls"));
  // The steps in their order, each found after the one before.
  std::vector<std::size_t> at;
  for (std::size_t k = 1; k <= calls.size(); ++k) {
    const test_support::recorded_call& call = calls[k - 1];
    const std::size_t done = at.size();
    // Collects the four steps as a chain: `done` is how many have been found, and only the next
    // one is looked for. Other calls may lie between them, but the order must hold, so a folder
    // synced before the file would leave the list short.
    if ((done == 0 && call.entry == "create_new_file" && call.path == "inform.dat") ||
        (done == 1 && call.entry == "sync_file") || (done == 2 && call.entry == "open_directory" && call.path == ".") ||
        (done == 3 && call.entry == "sync_file")) {
      at.push_back(k);
    }
  }
  ASSERT_EQ(at.size(), 4u) << "create, sync of the file, open of the folder, sync of the folder";
  struct fault_case {
    std::size_t step;
    const char* err;
  };
  const std::string reason = std::strerror(EIO);
  // `step` is an index into `at`: 1 is the sync of the file, 2 the opening of the folder and 3 its
  // sync. The last two share a message, since for the user both mean that the new name may not be
  // on the disk. Step 0 is left out, as without the file there is nothing that could be lost.
  const std::vector<fault_case> cases = {
      {1, "cannot sync inform.dat"},
      {2, "cannot sync the folder ."},
      {3, "cannot sync the folder ."},
  };
  for (const fault_case& c : cases) {
    temporary_directory dir;
    const run_result r = run_with_plan(dir, {"create"}, test_support::fail_call(at[c.step], EIO), "", "");
    EXPECT_EQ(r.exit_status, 2) << c.err;
    EXPECT_EQ(r.err, joined({"personreg-file: inform.dat: ", c.err, ": ", reason,
                             "; the file is made, but may not outlast a crash\n"}));
    EXPECT_EQ(read_file(dir.file("inform.dat")), "") << "a register may already append to it: it stays";
  }
}

// add reports success only once its record outlasts a power loss: the
// data file synced after the write, while the lock is still held, then
// closed; a sync or a close that fails is said, with what may be lost.
TEST(personreg_file, add_syncs_the_data_file_under_its_lock_before_it_reports) {
  const std::string three = numbered_file(3);
  const std::string added = three + image_of(person_of("D", "", 4, 4, 4, 1990));
  const std::vector<std::string> add = {"add", "D", "4", "4", "4", "1990"};
  temporary_directory clean_dir;
  write_file(clean_dir.file("inform.dat"), three);
  const run_result clean = run_with_plan(clean_dir, add, "", clean_dir.file("calls"), "");
  ASSERT_EQ(clean.exit_status, 0) << clean.err;
  const std::vector<test_support::recorded_call> calls = test_support::read_call_record(clean_dir.file("calls"));
  // The steps on the data file's descriptor, each found after the one
  // before: nothing else on it comes between the write and the sync.
  const std::vector<std::string> steps = {"write", "sync_file", "unlock_whole_file", "close"};
  std::vector<std::size_t> at;
  bool locked = false;
  for (std::size_t k = 1; k <= calls.size() && at.size() < steps.size(); ++k) {
    const test_support::recorded_call& call = calls[k - 1];
    // Reading the standard streams or writing to them does not bear on the order of the steps, so
    // they are passed over.
    if (call.fd <= 2) {
      continue;
    }
    // No step is matched until a lock call has been seen. A write made before the lock would not
    // be found, the list would stay short and the ASSERT below would fail.
    locked = locked || call.entry == "try_lock_whole_file" || call.entry == "lock_whole_file";
    if (locked && call.entry == steps[at.size()]) {
      at.push_back(k);
    } else if (at.size() == 1) {
      ADD_FAILURE() << call.entry << " between the write and the sync";
    }
  }
  ASSERT_EQ(at.size(), steps.size()) << "under the lock: the write, the sync, the release, the close";
  struct fault_case {
    std::size_t step;
    int error;
    const char* err;
  };
  // `step` is an index into `steps`, so 1 is the sync and 3 the close. Both errors come after the
  // write, so the message says that the person is added and the status is still 2: the caller must
  // not take the record as lasting.
  const std::vector<fault_case> cases = {
      {1, EIO, "cannot sync inform.dat"},
      {1, ENOSPC, "cannot sync inform.dat"},
      {3, EIO, "cannot close inform.dat"},
  };
  for (const fault_case& c : cases) {
    temporary_directory dir;
    write_file(dir.file("inform.dat"), three);
    const run_result r = run_with_plan(dir, add, test_support::fail_call(at[c.step], c.error), "", "");
    EXPECT_EQ(r.exit_status, 2) << c.err;
    EXPECT_EQ(r.err, joined({"personreg-file: inform.dat: ", c.err, ": ", std::strerror(c.error),
                             "; the person is added, but may not outlast a crash\n"}));
    EXPECT_EQ(read_file(dir.file("inform.dat")), added) << "the record is written: a register may already read it";
  }
}

// A short write of an add whose piece cannot be cut back: the line names
// the step of the cut-back that failed, with its reason, and the bytes left
// at the file's end, which repair cuts; it never says nothing was appended.
TEST(personreg_file, an_add_whose_piece_cannot_be_cut_back_says_what_is_left) {
  const std::string three = numbered_file(3);
  // The first 20 of the record's 48 bytes, which is what the shortened write leaves at the end of
  // the file.
  const std::string piece = image_of(person_of("D", "", 4, 4, 4, 1990)).substr(0, 20);
  const std::vector<std::string> add = {"add", "D", "4", "4", "4", "1990"};
  temporary_directory clean_dir;
  write_file(clean_dir.file("inform.dat"), three);
  run_with_plan(clean_dir, add, "", clean_dir.file("calls"), "");
  const std::vector<test_support::recorded_call> calls = test_support::read_call_record(clean_dir.file("calls"));
  // Looks for the number of the first write to a file in the clean run, counted from 1. When there
  // is none, the loop ends one past the last call and the ASSERT below says so.
  std::size_t write = 1;
  while (write <= calls.size() && !(calls[write - 1].entry == "write" && calls[write - 1].fd > 2)) {
    ++write;
  }
  ASSERT_LE(write, calls.size()) << "no write of the data file";
  const std::string short_write = test_support::shorten_call(write, piece.size());
  temporary_directory short_dir;
  write_file(short_dir.file("inform.dat"), three);
  // A second recorded run, with the short write in it. The clean run has no cut-back, so the
  // numbers of the cut-back's calls can be learnt only from a run in which it takes place.
  run_with_plan(short_dir, add, short_write, short_dir.file("calls"), "");
  const std::vector<test_support::recorded_call> after = test_support::read_call_record(short_dir.file("calls"));
  struct fault_case {
    const char* why;
    const char* entry;  // the step of the cut-back that fails, after the short write
    int error;
  };
  const std::vector<fault_case> cases = {
      {"an append-only file refuses the cut", "ftruncate", EPERM},
      {"the cut fails", "ftruncate", EIO},
      {"the piece's end cannot be told", "lseek", EIO},
      {"the file's length cannot be told", "file_size", EIO},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.why);
    // Starts behind the short write, because calls of the same kind, such as file_size, may occur
    // before it as well; those belong to the check for a torn tail and not to the cut-back.
    std::size_t k = write + 1;
    while (k <= after.size() && after[k - 1].entry != c.entry) {
      ++k;
    }
    ASSERT_LE(k, after.size()) << "no " << c.entry << " after the short write";
    temporary_directory dir;
    write_file(dir.file("inform.dat"), three);
    // Two faults in one plan, parted by a space: the write stops after 20 bytes, and then a step
    // of the cut-back fails with the case's error.
    const run_result r = run_with_plan(dir, add, short_write + " " + test_support::fail_call(k, c.error), "", "");
    EXPECT_EQ(r.exit_status, 2);
    // Two reasons in one message: ENOSPC for the write that took only a part, and the planned
    // error for the step that should have cut it off. The number of bytes left is given, as the
    // file now ends in a torn tail and a further `add` would be refused.
    EXPECT_EQ(r.err,
              joined({"personreg-file: inform.dat: the person is not added: ", std::strerror(ENOSPC),
                      "; cannot cut back inform.dat: ", std::strerror(c.error),
                      ", so the 20 bytes written of it are left in the file (personreg-file repair cuts them)\n"}));
    // 3 * 48 + 20 = 164 bytes: the old records are intact and the piece stands behind them.
    EXPECT_EQ(read_file(dir.file("inform.dat")), three + piece);
  }
}

// The answers to one fault of an add or an import, planned on the calls of
// its clean run. An add's short write is cut back and the record written
// once more, as the register does; an import writes its new file on where a
// short write stopped. A name that cannot be looked up is not written to.
// The length is what tells a torn tail: without it nothing is written; the
// appender's own look-up of it is needed only where more than one record
// may have to be cut back.
TEST(personreg_file, an_append_meets_a_short_write_a_name_it_cannot_look_up_and_a_length_it_cannot_tell) {
  const import_of_three fixture;
  const std::string& three = fixture.three;
  const std::string& rows = fixture.rows;
  const std::string& imported = fixture.imported;
  const std::string added = three + image_of(person_of("D", "", 4, 4, 4, 1990));
  const std::vector<std::string> import = {"import", "--format", "csv", "-"};
  const std::vector<std::string> add = {"add", "D", "4", "4", "4", "1990"};
  // The n-th write of the data file (from 1), and the look-up of its name and
  // its length just before its first write; the first look-up of the length
  // after the name's.
  enum class at { write, name, length, first_length };
  struct fault_case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    at where;
    int nth_write;
    // A short count of 10 when 0, else the call fails with this errno; the
    // short write is followed by its second try when `twice`.
    int error;
    bool twice;
    int status;
    std::string err;
    std::string file;
  };
  const std::string line = "personreg-file: inform.dat: ";
  // The second write of an import is the one with the new rows, as the first copies the old
  // records; an `add` has the single write of its record. One short write is made good by both
  // commands, each in its own way. A second short write in a row ends an `add` with ENOSPC and the
  // file as it was.
  const std::vector<fault_case> cases = {
      {"the write of the imported records short: the rest written after it, the import whole", import, rows, at::write,
       2, 0, false, 0, "", imported},
      {"an add's write short: cut back, written again", add, "", at::write, 1, 0, false, 0, "", added},
      {"an add's write and its second try short: cut back, nothing added", add, "", at::write, 1, 0, true, 2,
       line + "nothing was appended: " + std::strerror(ENOSPC) + "\n", three},
      {"the name's look-up fails under the lock: nothing written where the name cannot be told", import, rows, at::name,
       1, EIO, false, 2, line + "cannot open: " + std::strerror(EIO) + "\n", three},
      {"the same for an add", add, "", at::name, 1, EIO, false, 2,
       line + "cannot open for appending: " + std::strerror(EIO) + "\n", three},
      {"the length before an import cannot be told: nothing written", import, rows, at::length, 1, EIO, false, 2,
       line + "cannot tell its length: " + std::strerror(EIO) + "\n", three},
      {"the length an add looks for a torn tail cannot be told: nothing written", add, "", at::first_length, 1, EIO,
       false, 2, line + "cannot tell its length: " + std::strerror(EIO) + "\n", three},
      {"the appender's own look-up of the length before an add: its one record needs none", add, "", at::length, 1, EIO,
       false, 0, "", added},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.what);
    temporary_directory clean_dir;
    write_file(clean_dir.file("inform.dat"), three);
    const run_result clean = run_with_plan(clean_dir, c.arguments, "", clean_dir.file("calls"), c.input);
    ASSERT_EQ(clean.exit_status, 0) << clean.err;
    const std::vector<test_support::recorded_call> calls = test_support::read_call_record(clean_dir.file("calls"));
    std::size_t first_write = 0;
    std::size_t nth_write = 0;
    // One pass finds both numbers: the first write to a file, from which the look-ups are searched
    // backwards, and the write that the case asks for.
    for (std::size_t k = 1, writes = 0; k <= calls.size(); ++k) {
      if (calls[k - 1].entry == "write" && calls[k - 1].fd > 2) {
        first_write = first_write == 0 ? k : first_write;
        if (++writes == static_cast<std::size_t>(c.nth_write)) {
          nth_write = k;
        }
      }
    }
    ASSERT_NE(nth_write, 0u);
    std::size_t call = nth_write;
    if (c.where != at::write) {
      const std::string entry = c.where == at::name ? "identify_path" : "file_size";
      // Walks back from the first write to the nearest earlier call of that kind. The test for 0
      // comes first in the condition, so calls[call - 1] is not read before the start; 0 then
      // means that there was none.
      for (call = first_write; call > 0 && calls[call - 1].entry != entry; --call) {
      }
      ASSERT_NE(call, 0u) << "no " << entry << " before the first write";
    }
    // Two look-ups of the length lie between the name's look-up and the write of an `add`. The
    // nearest to the write is the appender's own, already found above. The other, by which a torn
    // tail is told, is the first after the name's, so the search goes back to the name and then
    // forward again.
    if (c.where == at::first_length) {
      for (call = nth_write; call > 0 && calls[call - 1].entry != "identify_path"; --call) {
      }
      while (call <= calls.size() && calls[call - 1].entry != "file_size") {
        ++call;
      }
      // Strictly before the write: a length looked up only afterwards could not have kept the
      // record off a torn tail.
      ASSERT_LT(call, nth_write) << "no file_size between the name's look-up and the first write";
    }
    // An error number of 0 stands for a short write of 10 bytes, which is no failed call: it
    // returns a count and leaves errno alone. The program has to notice the count by itself.
    std::string plan = c.error == 0 ? test_support::shorten_call(call, 10) : test_support::fail_call(call, c.error);
    if (c.twice) {
      // The second try is the next write of the data file in the run that
      // has the first fault.
      temporary_directory first_dir;
      write_file(first_dir.file("inform.dat"), three);
      // The number of the second try cannot be taken from the clean run. The cut-back puts calls
      // of its own after the first fault and moves all later numbers, so a run with that fault is
      // recorded and searched.
      run_with_plan(first_dir, c.arguments, plan, first_dir.file("calls"), c.input);
      const std::vector<test_support::recorded_call> first = test_support::read_call_record(first_dir.file("calls"));
      std::size_t again = call + 1;
      while (again <= first.size() && !(first[again - 1].entry == "write" && first[again - 1].fd > 2)) {
        ++again;
      }
      ASSERT_LE(again, first.size()) << "no second try of the short record";
      plan += joined({" ", test_support::shorten_call(again, 10)});
    }
    temporary_directory dir;
    write_file(dir.file("inform.dat"), three);
    const run_result r = run_with_plan(dir, c.arguments, plan, dir.file("calls"), c.input);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir.file("inform.dat")), c.file);
  }
}

// ---------------------------------------------------------------------------
// remove at its edges

TEST(personreg_file, remove_counts_the_numbers_it_is_given_to_the_last_record_and_past_any_width) {
  const std::string three = numbered_file(3);
  const std::string across_blocks = numbered_file(1366);  // the copy's block holds 1,365 records
  const std::string line = "personreg-file: inform.dat: ";
  const std::string refused = line + "nothing was removed\n";
  struct number_case {
    const char* why;
    std::string original;
    std::vector<std::string> numbers;
    int status;
    std::string out;
    std::string err;
    std::set<int> removed;
  };
  // The expected file comes from without_records, the counts from the report, and the two must
  // agree. Numbers past 64 bits are here for their remainders: 2^64 + 1 would wrap to 1 and 2^65 +
  // 2 to 2, both records that exist, so a careless conversion would remove the wrong person. The
  // messages repeat the number as it was typed.
  const std::vector<number_case> cases = {
      {"the last record of a whole file",
       three,
       {"3"},
       0,
       "inform.dat: 1 record removed, 2 kept; the old file is inform.dat~\n",
       "",
       {3}},
      {"the one record of a file",
       numbered_file(1),
       {"1"},
       0,
       "inform.dat: 1 record removed, 0 kept; the old file is inform.dat~\n",
       "",
       {1}},
      {"the last records, across the copy's block",
       across_blocks,
       {"1366", "1365"},
       0,
       "inform.dat: 2 records removed, 1364 kept; the old file is inform.dat~\n",
       "",
       {1365, 1366}},
      {"a number given twice is counted once",
       three,
       {"2", "2"},
       0,
       "inform.dat: 1 record removed, 2 kept; the old file is inform.dat~\n",
       "",
       {2}},
      {"repeats among others, in any order",
       three,
       {"3", "1", "3", "1"},
       0,
       "inform.dat: 2 records removed, 1 kept; the old file is inform.dat~\n",
       "",
       {1, 3}},
      {"2^64 - 1 fits no file",
       three,
       {"18446744073709551615"},
       1,
       "",
       line + "no record 18446744073709551615 (the file holds 3 whole records)\n" + refused,
       {}},
      {"2^64 is refused, not taken as 0",
       three,
       {"18446744073709551616"},
       1,
       "",
       line + "no record 18446744073709551616 (the file holds 3 whole records)\n" + refused,
       {}},
      {"2^64 + 1 is refused, not taken as record 1",
       three,
       {"18446744073709551617"},
       1,
       "",
       line + "no record 18446744073709551617 (the file holds 3 whole records)\n" + refused,
       {}},
      {"2^65 + 2 is refused, not taken as record 2",
       three,
       {"36893488147419103234", "3"},
       1,
       "",
       line + "no record 36893488147419103234 (the file holds 3 whole records)\n" + refused,
       {}},
  };
  for (const number_case& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), c.original);
    std::vector<std::string> arguments = {"remove"};
    arguments.insert(arguments.end(), c.numbers.begin(), c.numbers.end());
    const run_result r = run_in(dir, arguments);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // For a refused case the set is empty, and without_records gives the original back.
    EXPECT_EQ(read_file(dir.file("inform.dat")), without_records(c.original, c.removed));
    // A backup is there exactly when the file was rewritten.
    EXPECT_EQ(file_exists(dir.file("inform.dat~")), c.status == 0);
  }
}

TEST(personreg_file, a_rewrite_keeps_the_set_id_and_sticky_bits) {
  // The leading digit is the set of special bits: 2 is the set-group-ID bit, 1 the sticky bit, 3
  // both, 4 the set-user-ID bit and 7 all three. A change of owner can clear the set-ID bits on
  // Linux, so a rewrite that gives the old owner has to set the mode after that.
  for (const ::mode_t mode : {02640u, 01640u, 03660u, 04750u, 07600u}) {
    SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), numbered_file(2));
    ASSERT_EQ(::chmod(dir.file("inform.dat").c_str(), mode), 0);
    const run_result r = run_in(dir, {"remove", "1"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    struct stat status {};
    ASSERT_EQ(::stat(dir.file("inform.dat").c_str(), &status), 0);
    // The mask takes the file's type out of st_mode and leaves the permissions and the three
    // special bits; a mask of 0777 would hide what is tested.
    EXPECT_EQ(status.st_mode & 07777, mode);
  }
}

// A failure of the rewrite's own steps, met through the seam: the n-th call
// of an entry on the data file's descriptor or names fails, or a read of the
// old file finds its end early, as when another writer cuts it short during
// the copy.
TEST(personreg_file, a_remove_that_cannot_give_the_owner_or_finds_the_file_cut_short_changes_nothing) {
  // 1,400 records are 67,200 bytes, more than the 65,520 of one block, so the copy needs a second
  // read and the end of the file can be made to come between the two.
  const std::string original = numbered_file(1400);  // two blocks of the copy
  const std::string line = "personreg-file: inform.dat: ";
  struct step_case {
    const char* why;
    const char* entry;
    int nth;    // from 1, among the calls of `entry` under the lock (not on standard input)
    int error;  // 0: the call's count made 0 (an end of file), else it fails with this
    std::string err;
  };
  // An `error` of 0 makes the call return a count of 0, which for a read means the end of the
  // file. The program knows how many bytes it has to copy, so an early end is an error (EIO) and
  // not a shorter copy, and asking again and again would never end. The two folder cases matter
  // because the next backup number is worked out from the names found there.
  const std::vector<step_case> cases = {
      {"the change of owner fails", "set_owner", 1, EPERM,
       line + "cannot give the old file's owner to inform.dat.rewrite-new: " + std::strerror(EPERM) +
           "; nothing was changed\n"},
      {"the file ends before its second block: a failure, not a loop", "read", 2, 0,
       line + "cannot write inform.dat.rewrite-new: " + std::strerror(EIO) + "; nothing was changed\n"},
      {"the file ends at once", "read", 1, 0,
       line + "cannot write inform.dat.rewrite-new: " + std::strerror(EIO) + "; nothing was changed\n"},
      {"the folder cannot be opened for its names: no backup's number can be told", "open_folder", 1, EACCES,
       line + "cannot read the folder .: " + std::strerror(EACCES) + "; nothing was changed\n"},
      {"the folder's names cannot be read", "read_folder", 2, EIO,
       line + "cannot read the folder .: " + std::strerror(EIO) + "; nothing was changed\n"},
  };
  for (const step_case& c : cases) {
    SCOPED_TRACE(c.why);
    // The record is kept outside the folder, whose names the rewrite reads:
    // the faulted run must meet the same calls.
    temporary_directory clean_dir;
    temporary_directory record_dir;
    write_file(clean_dir.file("inform.dat"), original);
    ASSERT_EQ(run_with_plan(clean_dir, {"remove", "5"}, "", record_dir.file("calls"), "").exit_status, 0);
    const std::vector<test_support::recorded_call> calls = test_support::read_call_record(record_dir.file("calls"));
    // Counted from the lock on: the check of standard output against the
    // backup-to-be reads the folder's names before it.
    std::size_t locked = 0;
    while (locked < calls.size() && calls[locked].entry != "try_lock_whole_file") {
      ++locked;
    }
    std::size_t call = 0;
    // Starts at the lock and counts the calls of the wanted kind, without those on descriptor 0,
    // until the nth is met. The condition call == 0 ends the loop there. If no lock was recorded,
    // the loop has no round and the ASSERT below fails.
    for (std::size_t k = locked + 1, seen = 0; k <= calls.size() && call == 0; ++k) {
      if (calls[k - 1].entry == c.entry && calls[k - 1].fd != 0 && ++seen == static_cast<std::size_t>(c.nth)) {
        call = k;
      }
    }
    ASSERT_NE(call, 0u);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), original);
    const std::string plan =
        c.error == 0 ? test_support::shorten_call(call, 0) : test_support::fail_call(call, c.error);
    const run_result r = run_with_plan(dir, {"remove", "5"}, plan, "", "");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir.file("inform.dat")), original);
    EXPECT_FALSE(file_exists(dir.file("inform.dat~")));
    EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-new")));
    EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-old")));
  }
  // The seam has covered the message by now. The rest lets the system itself refuse the change of
  // owner, which needs root to set up.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a change of owner the system refuses needs root, to run as another user";
  }
  // The same refused by the system: a user who may write root's file and
  // its folder cannot give the new file root as its owner.
  temporary_directory dir;
  // Both modes are opened wide so that the other user gets as far as the change of owner: 0777
  // allows new names in the folder, 0666 allows reading and writing the file. With less, the run
  // would end earlier and with another message.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  write_file(dir.file("inform.dat"), original);
  ASSERT_EQ(::chmod(dir.file("inform.dat").c_str(), 0666), 0);
  const run_result r = test_support::run_program(
      {.argv = {PERSONREG_FILE_PATH, "remove", "5"}, .working_directory = dir.path(), .as_nobody = true});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, line + "cannot give the old file's owner to inform.dat.rewrite-new: " + std::strerror(EPERM) +
                       "; nothing was changed\n");
  // The file is untouched although the user was allowed to write to it. A rewrite that went on
  // would have handed the register to a new owner.
  EXPECT_EQ(read_file(dir.file("inform.dat")), original);
  EXPECT_FALSE(file_exists(dir.file("inform.dat.rewrite-new")));
}

// A numbered backup whose name the folder cannot take refuses the rewrite:
// a simple backup in its place (as cp makes one) would replace an earlier
// one.
TEST(personreg_file, a_numbered_backup_name_too_long_for_the_folder_refuses_the_rewrite) {
  temporary_directory dir;
  // The lengths are chosen to the byte, as a name may have 255 bytes. 243 and the 12 of
  // .rewrite-new make 255 and fit; 243 and the 13 of .~1000000000~ make 256 and do not. Only the
  // backup's name is too long, so the failure can come from nowhere else.
  const std::string name(243, 'a');  // the rewrite's own names still fit
  write_file(dir.file(name), numbered_file(2));
  write_file(dir.file(name + ".~999999999~"), "older");  // 255 bytes, the next one 256
  const run_result r = run_in(dir, {"--file", name, "remove", "1"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, joined({"personreg-file: ", name, ": cannot make the backup ", name,
                           ".~1000000000~: ", std::strerror(ENAMETOOLONG), "; nothing was changed\n"}));
  EXPECT_EQ(read_file(dir.file(name)), numbered_file(2));
  EXPECT_FALSE(file_exists(dir.file(name + "~")));
  EXPECT_FALSE(file_exists(dir.file(name + ".rewrite-new")));
  EXPECT_FALSE(file_exists(dir.file(name + ".rewrite-old")));
}

// add, import and remove started while another process holds the data file's
// lock; the name is taken away or replaced by another file while they wait,
// and then the lock is let go. A command never writes to the file that left
// the name: the replacing file gets the change, and a name gone refuses it.
TEST(personreg_file, add_import_and_remove_follow_the_name_changed_during_their_lock_wait) {
  const std::string old_file = numbered_file(2);
  // Two records, the same 96 bytes in length as the old file. A check that compared lengths would
  // not notice the exchange, so the command has to look at which file the name leads to.
  const std::string replacing = image_of(person_of("New", "", 9, 9, 9, 1999)) + numbered_file(1);
  const std::string added_record = image_of(person_of("D", "", 4, 4, 4, 1990));
  const std::string line = "personreg-file: inform.dat: removed or renamed while waiting for its lock; nothing was ";
  struct wait_case {
    const char* why;
    std::vector<std::string> arguments;
    std::string input;
    bool replaced;  // else removed
    int status;
    std::string err;
    std::string at_name;  // when replaced
    std::string backup;   // inform.dat~ afterwards, empty for none
  };
  // With the name gone there is no file to write to and the status is 2. With it replaced, the
  // result is worked out from the new file, also for the backup of `remove`: it is a copy of the
  // file that is replaced, not of the one the command first opened.
  const std::vector<wait_case> cases = {
      {"add, the name removed", {"add", "D", "4", "4", "4", "1990"}, "", false, 2, line + "appended\n", "", ""},
      {"add, the name replaced", {"add", "D", "4", "4", "4", "1990"}, "", true, 0, "", replacing + added_record, ""},
      {"import, the name removed",
       {"import", "--format=csv", "-"},
       "name,age,day,month,year\nD,4,4,4,1990\n",
       false,
       2,
       line + "changed\n",
       "",
       ""},
      {"import, the name replaced",
       {"import", "--format=csv", "-"},
       "name,age,day,month,year\nD,4,4,4,1990\n",
       true,
       0,
       "",
       replacing + added_record,
       ""},
      {"remove, the name removed", {"remove", "1"}, "", false, 2, line + "changed\n", "", ""},
      {"remove, the name replaced", {"remove", "1"}, "", true, 0, "", without_records(replacing, {1}), replacing},
  };
  // Each waits a second before it says so: the cases run side by side.
  const auto run_case = [&](const wait_case& c) {
    // Runs within each thread, and the trace applies to that thread alone, so a failure is
    // labelled with its own case although six run at once.
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), old_file);
    // A second name for the same file. Once inform.dat is removed or replaced, this is the way
    // left to read the old file and see that nothing was written to it.
    ASSERT_EQ(::link(dir.file("inform.dat").c_str(), dir.file("old.dat").c_str()), 0);
    const test_support::unique_fd holder(::open(dir.file("inform.dat").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(holder.get(), 0);
    struct flock whole {};
    // With start and length left at 0 the lock covers the whole file, however long it grows.
    // F_OFD_SETLK ties it to this open descriptor and not to the process, which matters here: the
    // cases are threads of one process, and an ordinary lock would be lost as soon as the process
    // closed any other descriptor of the file.
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder.get(), F_OFD_SETLK, &whole), 0);
    std::vector<std::string> argv = {"/usr/bin/env", joined({test_support::record_variable, "=", dir.file("calls")}),
                                     FAULT_SEAM_PERSONREG_FILE_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    test_support::process p = test_support::spawn(
        {.argv = argv, .input = test_support::input_text{c.input}, .working_directory = dir.path()});
    // The seam records a call before it is made: the lock is asked for.
    bool waiting = false;
    // Asks every 5 ms, for about 10 seconds at most, and stops early if the program has ended.
    // Waiting for a recorded call instead of a fixed time keeps the test from changing the name
    // before the command has opened the old file.
    for (int k = 0; k < 2000 && !waiting && !p.ended(); ++k) {
      p.pump(std::chrono::milliseconds(5));
      const std::vector<test_support::recorded_call> calls = test_support::read_call_record(dir.file("calls"));
      // lock_whole_file as the latest call means that the program is about to wait in it, or
      // already does. The pause below gives it time to get from the record into the call.
      waiting = !calls.empty() && calls.back().entry == "lock_whole_file";
    }
    ASSERT_TRUE(waiting) << "the command never waited for the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (c.replaced) {
      // The new file is written under another name and then moved over inform.dat in one step, so
      // the name is never absent and never leads to a half-written file.
      write_file(dir.file("replacing.dat"), replacing);
      ASSERT_EQ(::rename(dir.file("replacing.dat").c_str(), dir.file("inform.dat").c_str()), 0);
    } else {
      ASSERT_EQ(::unlink(dir.file("inform.dat").c_str()), 0);
    }
    // The name has already changed when the lock is let go. In the other order the command could
    // finish its work on the old file first, and the case would test nothing.
    whole.l_type = F_UNLCK;
    ASSERT_EQ(::fcntl(holder.get(), F_OFD_SETLK, &whole), 0);
    const run_result r = p.run_to_end();
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_EQ(r.err, "personreg-file: waiting for inform.dat, locked by another process\n" + c.err);
    // Holds in all six cases: the bytes of the old file, read through its second name, are those
    // it had at the start.
    EXPECT_EQ(read_file(dir.file("old.dat")), old_file) << "the file that left the name is as it was";
    // For a removed name this checks that the command did not make the file anew; an `add` that
    // created it would start a register with a single person.
    EXPECT_EQ(file_exists(dir.file("inform.dat")), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(read_file(dir.file("inform.dat")), c.at_name);
    }
    EXPECT_EQ(file_exists(dir.file("inform.dat~")), !c.backup.empty());
    if (!c.backup.empty()) {
      EXPECT_EQ(read_file(dir.file("inform.dat~")), c.backup);
    }
  };
  std::vector<std::thread> threads;
  for (const wait_case& c : cases) {
    // The case is passed by reference, since std::thread would otherwise copy it. `cases` and
    // `run_case` outlive the threads, which are joined before the test returns.
    threads.emplace_back(run_case, std::cref(c));
  }
  for (std::thread& t : threads) {
    t.join();
  }
}

}  // namespace
