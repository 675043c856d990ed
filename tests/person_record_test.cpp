// The person record: its prompted input, its table row and the birth-date
// range test.

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>

#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "personreg/person.hpp"
#include "personreg/table_row.hpp"
#include "tests/support/persons.hpp"
#include "tests/support/pseudo_terminal.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using numeric::widths::int16;
using personreg::person;
using test_support::name_of;
using test_support::person_of;

// The three prompts in the order they appear, joined into one text. No line end follows the
// answers, because the tests feed the input from a string and nothing is echoed.
constexpr std::string_view prompts = "\n Input FIO:  Input age: Input Birgh (Day-Month-Year):  ";

std::string row_of(const person& p) {
  std::string text;
  {
    // The writer lives in an inner block so that it is gone, and its buffer written out, before
    // the text is returned.
    console::text_writer out(text);
    out << p;
  }
  return text;
}

const std::string name39 = "Konstantinopolsky Vladimir Aleksandrovi";  // 39 characters
// The length of a std::string cannot be checked here at build time, so the literal is repeated: 39
// characters and the closing zero fill the 40-byte name field exactly.
static_assert(sizeof "Konstantinopolsky Vladimir Aleksandrovi" == 40);

// What a person held before the read: a field the read leaves alone keeps it.
constexpr int16 old_age = 111, old_day = 11, old_month = 22, old_year = 3333;

// The expected fields hold the old_ values wherever the read should leave the person alone, so one
// row can state both what is stored and what is kept.
struct input_case {
  std::string input;
  std::string name;
  int16 age, day, month, year;
  bool failed;
  std::string rest;  // what is left of the line after the read
  const char* why;
};

// In the row of 45 characters ending in 42, the name takes 39 and leaves "    42" on the line; the
// age read skips the blanks and takes 42. In "07 08 1990", 07 is octal 7, 08 gives 0 and stops at
// the 8, which becomes the year. Numbers keep their low 16 bits: 70000 - 65536 = 4464, and 40000 -
// 65536 = -25536.
const input_case input_cases[] = {
    {"Ivanov Ivan\n30\n1 2 1990\n", "Ivanov Ivan", 30, 1, 2, 1990, false, "", "name line, then four numbers"},
    {"\n30\n1 2 1990\n", "", 30, 1, 2, 1990, false, "", "an empty line is an empty name"},
    {"   Petrov\n30 1 2 1990\n", "   Petrov", 30, 1, 2, 1990, false, "", "leading blanks belong to the name"},
    {name39 + "\n30\n1 2 1990\n", name39, 30, 1, 2, 1990, false, "",
     "39 characters: stored whole, its line end skipped by the age read"},
    {name39 + "    42\n7 8 1990\n", name39, 42, 7, 8, 1990, false, "",
     "45 characters: the last 6 are what the age read meets"},
    {name39 + "ABCDEF\n30\n1 2 1990\n", name39, old_age, old_day, old_month, old_year, true, "",
     "45 characters ending in letters: the age read fails, the dates read nothing"},
    {"X\n30\n12-5-1990\n", "X", 30, 12, -5, -1990, false, "", "hyphens are minus signs"},
    {"X\n30\n07 08 1990\n", "X", 30, 7, 0, 8, false, " 1990", "07 octal, 0 of 08, then 8; 1990 stays"},
    {"X\n0x1A\n1 2 3\n", "X", 26, 1, 2, 3, false, "", "hexadecimal age"},
    {"X\n70000\n1 2 3\n", "X", 4464, 1, 2, 3, false, "", "low 16 bits of 70000"},
    {"X\n40000\n1 2 3\n", "X", -25536, 1, 2, 3, false, "", "low 16 bits of 40000 are negative"},
    {"X\n-5\n0 13 -1\n", "X", -5, 0, 13, -1, false, "", "no range check on any field"},
    {"X\nabc\n1 2 1990\n", "X", old_age, old_day, old_month, old_year, true, "",
     "a letter for the age: it and the date stay, the stream is failed"},
    {"X\n30\n1 2 x\n", "X", 30, 1, 2, old_year, true, "", "a failed year keeps the year only"},
    {"X", "X", old_age, old_day, old_month, old_year, true, "", "input ends after a name with no line end"},
    {"", "", old_age, old_day, old_month, old_year, true, "", "input ends before the name"},
};

TEST(person_record, input_reads_name_line_then_four_numbers) {
  for (const input_case& c : input_cases) {
    SCOPED_TRACE(c.why);
    std::string shown;
    person p = person_of("Previous Name", "#", old_age, old_day, old_month, old_year);
    std::string rest;
    bool failed = false;
    {
      console::text_writer out(shown);
      console::text_reader in(c.input, &out);
      in >> p;
      // The state is taken before the extra read_line below, so that it speaks of the person's
      // input alone.
      failed = in.failed();
      char line[64];
      // This collects what the four numbers left on their line. A failed reader gives an empty
      // line here, so the rest is empty in the failing rows even where a letter is still unread,
      // as with "1 2 x".
      in.read_line(line, sizeof line);
      rest = line;
    }
    EXPECT_EQ(shown, prompts) << "every prompt, whatever failed";
    EXPECT_EQ(name_of(p), c.name);
    EXPECT_EQ(p.age, c.age);
    EXPECT_EQ(p.birgh[0], c.day);
    EXPECT_EQ(p.birgh[1], c.month);
    EXPECT_EQ(p.birgh[2], c.year);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(rest, c.rest);
  }
}

// The reader has failed before the person is read. The prompts still appear and the name is cut to
// nothing by its first byte, while the other bytes stay, so an old person is changed even though
// no input was taken.
TEST(person_record, input_on_a_failed_reader_empties_the_name_and_keeps_the_rest) {
  std::string shown;
  console::text_writer out(shown);
  console::text_reader in("abc\nNew Name\n30\n1 2 1990\n", &out);
  int16 number = 0;
  // A letter where a number is due puts the reader in its failed state.
  ASSERT_FALSE(in.read_int(number));
  person p = person_of("Previous Name", "#", old_age, old_day, old_month, old_year);
  const person before = p;
  in >> p;
  // The writer is still alive here, so its text has to be flushed before it can be compared.
  out.flush();
  EXPECT_EQ(shown, prompts);
  EXPECT_EQ(p.name[0], '\0');
  EXPECT_EQ(std::memcmp(p.name + 1, before.name + 1, sizeof p.name - 1), 0) << "only the first byte is set";
  // The comparison runs from the age to the end of the object, covering the age and the three date
  // numbers. It relies on the age lying directly after the name.
  EXPECT_EQ(std::memcmp(&p.age, &before.age, sizeof p - sizeof p.name), 0) << "numbers unchanged";
}

// With no writer tied to the reader there is nowhere to prompt, and the input is read just the
// same.
TEST(person_record, input_with_no_tied_output_writes_no_prompt) {
  console::text_reader in("Ann\n20 3 4 1999\n", nullptr);
  person p = person_of("", "#", 0, 0, 0, 0);
  in >> p;
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(name_of(p), "Ann");
  EXPECT_EQ(p.birgh[2], 1999);
}

struct row_case {
  person p;
  std::string want;
  const char* why;
};

// The name is padded to 40 columns and the age to 7, and each date number is followed by one
// blank. The age -32768 takes 6 of its 7 columns, so it cannot run into the day.
TEST(person_record, row_has_name_in_40_columns_age_in_7_then_the_date) {
  const row_case cases[] = {
      {person_of("Abcdef", "#", 30, 1, 2, 1990),
       "Abcdef" + std::string(34, ' ') + "30" + std::string(5, ' ') + "1 2 1990 \n",
       "six-character name, 30, 1 2 1990"},
      {person_of("", "#", 30, 1, 2, 1990), std::string(40, ' ') + "30     1 2 1990 \n", "an empty name: 40 blanks"},
      {person_of(name39, "#", 30, 1, 2, 1990), name39 + " 30     1 2 1990 \n", "39 characters: one blank after"},
      {person_of("X", "#", -5, -1, -2, -3), "X" + std::string(39, ' ') + "-5     -1 -2 -3 \n", "negative numbers"},
      {person_of("X", "#", -32768, 32767, 0, -32768), "X" + std::string(39, ' ') + "-32768 32767 0 -32768 \n",
       "the widest age still leaves a blank"},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(row_of(c.p), c.want);
  }
}

TEST(person_record, row_shows_the_name_up_to_its_zero_byte_and_never_past_the_field) {
  person remains = person_of("Ann", "#", 7, 1, 1, 2000);
  // The 17 bytes go in after the zero byte and must not show in the row.
  std::memcpy(remains.name + 4, "older longer name", 17);  // after the zero byte
  EXPECT_EQ(row_of(remains), "Ann" + std::string(37, ' ') + "7      1 1 2000 \n");

  person damaged = person_of("", "#", 7, 1, 1, 2000);
  // A name with no zero byte must not make the output run on into the age. It stops after 39
  // bytes, and the padding to 40 columns still leaves one blank before the age.
  std::memset(damaged.name, 'N', sizeof damaged.name);  // no zero byte at all
  EXPECT_EQ(row_of(damaged), std::string(39, 'N') + " 7      1 1 2000 \n") << "its first 39 bytes";
}

// Before the row a number in 6 columns is set to the right; after it, to the left. Callers that
// print columns after a row get this adjustment. The width itself serves one item, so the final
// bar has no padding.
TEST(person_record, row_leaves_left_adjustment_on) {
  std::string text;
  {
    console::text_writer out(text);
    out.set_width(6);
    out << int16{1};
    out << person_of("A", "#", 2, 3, 4, 5);
    out.set_width(6);
    out << int16{7};
    out << "|";
  }
  EXPECT_EQ(text, "     1A" + std::string(39, ' ') + "2      3 4 5 \n7     |");
}

TEST(person_record, row_is_not_flushed_to_a_pipe) {
  const test_support::pipe_ends fds = test_support::make_pipe();
  // With a blocking pipe, the first read below would wait for ever, since nothing has been written
  // yet.
  test_support::set_nonblocking(fds.read);
  char got[256];
  {
    console::text_writer out(fds.write.get());
    out << person_of("A", "#", 2, 3, 4, 5) << person_of("B", "#", 2, 3, 4, 5);
    EXPECT_LT(::read(fds.read.get(), got, sizeof got), 0) << "rows wait in the writer's buffer";
  }
  // The end of the writer sends out both rows at once. Each is 40 + 7 + 6 for "3 4 5 " + 1 for the
  // line end = 54 bytes.
  EXPECT_EQ(::read(fds.read.get(), got, sizeof got), 2 * 54);
}

TEST(person_record, row_on_a_terminal_is_the_same_text) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  // On a terminal the row goes out item by item; what arrives is the row.
  const test_support::pseudo_terminal terminal;
  const int master = terminal.master();
  const int slave = terminal.slave();
  termios mode{};
  ASSERT_EQ(::tcgetattr(slave, &mode), 0);
  ::cfmakeraw(&mode);  // line ends arrive as they are written
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &mode), 0);
  const person p = person_of(name39, "#", -32768, 1, 12, -1990);
  const std::string want = "7     " + name39 + " -32768 1 12 -1990 \n" + name39 + " -32768 1 12 -1990 \n";
  {
    console::text_writer out(slave);
    ASSERT_TRUE(out.is_terminal());
    // The numbered row puts the number in 6 columns before the same row text, so both ways of
    // writing are checked in one pass.
    personreg::table_row(int16{7}, p).write_to(out);
    out << p;
  }
  std::string got;
  char chunk[256];
  pollfd ready{master, POLLIN, 0};
  // The text may arrive in pieces, so reading goes on until all of it is there. Five seconds with
  // nothing new end the loop, and the comparison below then shows what is missing.
  while (got.size() < want.size() && ::poll(&ready, 1, 5000) == 1) {
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n <= 0) {
      break;
    }
    got.append(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, want);
}

struct range_case {
  int16 day, month, year;        // the birth date
  int16 d1, m1, y1, d2, m2, y2;  // from, to
  int want;
  const char* why;
};

// Day, month and year are each held against their own pair of bounds, so this is not a calendar
// comparison. From 15 6 1990 to 10 3 1995, the day would have to be at least 15 and at most 10, so
// 1 1 1992 is refused. Bounds are included, and all numbers compare as signed.
const range_case range_cases[] = {
    {1, 1, 1992, 1, 1, 1990, 31, 12, 1995, 1, "inside 1 1 1990 .. 31 12 1995"},
    {1, 1, 1992, 15, 6, 1990, 10, 3, 1995, 0, "between the dates in the calendar, yet no day is >= 15 and <= 10"},
    {1, 1, 1990, 1, 1, 1990, 31, 12, 1995, 1, "equal to the from date"},
    {31, 12, 1995, 1, 1, 1990, 31, 12, 1995, 1, "equal to the to date"},
    {5, 6, 1990, 5, 6, 1990, 5, 6, 1990, 1, "from = to = the date"},
    {6, 6, 1990, 5, 6, 1990, 5, 6, 1990, 0, "from = to, one day later"},
    {4, 6, 1990, 5, 1, 1, 31, 12, 3000, 0, "day below its lower bound"},
    {5, 0, 1990, 1, 1, 1, 31, 12, 3000, 0, "month below its lower bound"},
    {5, 6, 0, 1, 1, 1, 31, 12, 3000, 0, "year below its lower bound"},
    {31, 6, 1990, 1, 1, 1, 30, 12, 3000, 0, "day above its upper bound"},
    {5, 13, 1990, 1, 1, 1, 31, 12, 3000, 0, "month above its upper bound"},
    {5, 6, 3001, 1, 1, 1, 31, 12, 3000, 0, "year above its upper bound"},
    {-5, -5, -1990, -10, -10, -2000, 0, 0, 0, 1, "signed: negative bounds and fields"},
    {-1, -1, -1, 0, 0, 0, 31, 12, 3000, 0, "signed: -1 is below 0, not 65535"},
    {-32768, 32767, 0, -32768, -32768, -32768, 32767, 32767, 32767, 1, "the whole 16-bit range"},
};

TEST(person_record, istrue_checks_each_part_of_the_date_against_its_own_bounds) {
  for (const range_case& c : range_cases) {
    SCOPED_TRACE(c.why);
    const person p = person_of("X", "#", 0, c.day, c.month, c.year);
    EXPECT_EQ(p.istrue(c.d1, c.m1, c.y1, c.d2, c.m2, c.y2), c.want);
  }
}

// A reversed pair leaves no value that meets both bounds, and it is neither swapped nor reported.
// With days 15 to 10, even 10 3 1995, equal to the upper date, fails because 10 is below 15.
TEST(person_record, istrue_passes_nobody_when_a_lower_bound_is_above_its_upper_bound) {
  const person people[] = {person_of("A", "#", 0, 1, 1, 1990), person_of("B", "#", 0, 15, 6, 1992),
                           person_of("C", "#", 0, 31, 12, 1995), person_of("D", "#", 0, 10, 3, 1995)};
  // From 1 1 1990 to 31 12 1995, with one pair of bounds turned round.
  const int16 bounds[][6] = {
      {31, 1, 1990, 1, 12, 1995}, {1, 12, 1990, 31, 1, 1995}, {1, 1, 1995, 31, 12, 1990}, {15, 6, 1990, 10, 3, 1995}};
  for (const auto& b : bounds) {
    for (const person& p : people) {
      SCOPED_TRACE(::testing::Message() << p.name << " in " << b[0] << " " << b[1] << " " << b[2] << " .. " << b[3]
                                        << " " << b[4] << " " << b[5]);
      EXPECT_EQ(p.istrue(b[0], b[1], b[2], b[3], b[4], b[5]), 0);
    }
  }
  // The same four people pass the range with its bounds in order. Without this check, a test
  // function that refused everybody would pass the loop above.
  for (const person& p : people) {
    EXPECT_EQ(p.istrue(1, 1, 1990, 31, 12, 1995), 1) << p.name << " passes the range the right way round";
  }
}

}  // namespace
