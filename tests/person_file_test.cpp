// The data file of person records: appending, counting, reading by number and
// in order, and what each fault leaves behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "personreg/person.hpp"
#include "personreg/person_file.hpp"
#include "personreg/record_bytes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/persons.hpp"
#include "tests/support/spawn.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using numeric::widths::int16;
using numeric::widths::int32;
using personreg::person;
using personreg::person_in_file;
using personreg::person_out_file;
using test_support::image_of;
using test_support::name_of;
using test_support::person_of;
using test_support::read_file;
using test_support::temporary_directory;
using test_support::write_file;

// Record k of the numbered test files: every byte depends on k.
person numbered(int16 k) {
  // Example: numbered(3) is named "record 3", is filled out with "3/", and holds age 3, day 3,
  // month -3 and year 1003. Because neighbouring records differ in all four numbers, a read at a
  // wrong offset cannot pass for the right one.
  const std::string digits = std::to_string(k);
  return person_of("record " + digits, digits + "/", k, k, numeric::widths::wrapping_sub(int16{0}, k),
                   numeric::widths::wrapping_add(k, int16{1000}));
}

// Record k starts at byte 48 * (k - 1) of the result, so 1365 records make 65,520 bytes. The count
// must stay below 32767: the counter has 16 bits and could never pass that value to end the loop.
std::string numbered_records(int16 count) {
  std::string bytes;
  for (int16 k = 1; k <= count; ++k) {
    bytes += image_of(numbered(k));
  }
  return bytes;
}

// A person every byte of which is 0x55, to show what a read left alone.
const person untouched = test_support::person_of_bytes(0x55);

// The probe that appends records in a process of its own (see
// person_file_probe.cpp): `records` are put in the file `records_file` for
// it. It starts appending once its standard input ends.
test_support::launch_options probe(const char* mode, const std::string& data, const std::string& records_file,
                                   const std::string& records) {
  // The records file is written here, before the caller spawns anything, because the probe reads
  // it as soon as it starts. The arguments follow the probe's own order: mode, data file, records
  // file.
  write_file(records_file, records);
  return {.argv = {PERSON_FILE_PROBE_PATH, mode, data, records_file}};
}

// A failure in full (what, file, error, kind), so that a mismatch shows all
// of it.
std::string described(const system_floor::failure& f) {
  // The null checks come first because building a std::string from a null pointer is undefined.
  // The kind is printed as its number, so two failures with the same text but different kinds
  // still compare unequal.
  return std::string(f.what != nullptr ? f.what : "(no what)") + " | " + (f.file != nullptr ? f.file : "(no file)") +
         " | " + std::to_string(f.error) + " | " + std::to_string(static_cast<int>(f.kind));
}

// The expected text goes through the same of_error and described as a real failure, so the tests
// need not spell out the kind. The result owns its characters and does not depend on how long the
// file name lives.
std::string system_failure(const char* what, const std::string& file, int error) {
  return described(system_floor::failure::of_error(what, file.c_str(), error));
}

// Opening for appending must not create the file, so a mistyped path gives ENOENT and not a new,
// empty register. The append after the failed open is tried as well, since it too could have
// created the file.
TEST(person_file, appending_to_a_missing_file_fails_and_creates_nothing) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  person_out_file out;
  EXPECT_EQ(described(out.open_for_appending(path.c_str())), system_failure("cannot open", path, ENOENT));
  EXPECT_FALSE(out.append_record(numbered(1)).saved());
  EXPECT_FALSE(test_support::file_exists(path));

  person_in_file in;
  EXPECT_TRUE(in.open_for_reading(path.c_str()).failed());
  EXPECT_TRUE(in.failed());
  EXPECT_FALSE(test_support::file_exists(path));
}

// One row follows a file length through both steps of the count: endpos is its low 16 bits read as
// signed, and count is those same bits read as unsigned and divided by 48. The length has 32 bits
// so that lengths past 65,535 can be given.
struct count_case {
  int32 length;
  int16 endpos;
  int16 count;
  const char* why;
};

// Length 32784 becomes -32752 as a signed 16-bit number; read as unsigned it is 32784 again, and
// 32784 / 48 = 683, where a signed division would give -682. Length 65568 keeps 65568 - 65536 =
// 32, less than one record, so it counts as 0. The largest length keeps 0xFFFF, and 65535 / 48 =
// 1365.
const count_case count_cases[] = {
    {0, 0, 0, "an empty file is a register of none"},
    {47, 47, 0, "less than one record"},
    {48, 48, 1, "one record"},
    {100, 100, 2, "two records and a tail of 4 bytes"},
    {32784, -32752, 683, "683 records: endpos is negative, the division unsigned"},
    {65520, -16, 1365, "1,365 records, the most that can be counted"},
    {65535, -1, 1365, "the longest length counted right"},
    {65536, 0, 0, "the length wraps at 65,536"},
    {65568, 32, 0, "1,366 records count as none"},
    {65616, 80, 1, "1,367 records count as one"},
    {2147483647, -1, 1365, "only the low 16 bits are kept"},
};

TEST(person_file, count_takes_the_length_as_16_bits_divided_unsigned) {
  for (const count_case& c : count_cases) {
    SCOPED_TRACE(c.why);
    // The position is checked by itself before the count, so a mismatch tells whether the cut to
    // 16 bits or the division went wrong.
    const int16 endpos = personreg::end_position(c.length);
    EXPECT_EQ(endpos, c.endpos);
    EXPECT_EQ(personreg::record_count(endpos), c.count);
  }
}

TEST(person_file, counting_a_file_goes_by_its_length) {
  for (const count_case* c = count_cases; c != std::end(count_cases); ++c) {
    if (c->length != 0 && c->length != 100 && c->length != 65520 && c->length != 65568) {
      continue;  // a few lengths are enough on disk
    }
    SCOPED_TRACE(c->why);
    temporary_directory dir;
    const std::string path = dir.file(personreg::data_file_name);
    // The file is filled with the byte 0x1A, the old end-of-file character. The length reported
    // must be the full one, which shows that the contents play no part in the count.
    write_file(path, std::string(static_cast<std::size_t>(c->length), '\x1A'));
    person_in_file in;
    ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
    const int32 length = in.seek_to_end().length;
    EXPECT_EQ(length, c->length);
    EXPECT_EQ(personreg::record_count(personreg::end_position(length)), c->count);
    EXPECT_FALSE(in.failed());
    // This read comes after the check of failed(), because a read that meets the end marks the
    // file as failed. It finds nothing even in a file full of records, so whoever counts first
    // must rewind before listing.
    person p = untouched;
    EXPECT_FALSE(in.read_next_record(p)) << "the position is left at the end";
  }
}

// The offset is (k - 1) * 48 kept to 16 signed bits. For 684 that is 683 * 48 = 32784, which
// becomes -32752; for 1367 it is 1366 * 48 = 65568, which becomes 32, a valid position that is not
// the start of a record.
TEST(person_file, record_offset_wraps_in_16_bits) {
  const struct {
    int16 k;
    int16 offset;
    const char* why;
  } cases[] = {
      {1, 0, "the first record starts the file"},
      {2, 48, "the second"},
      {683, 32736, "the last one reachable"},
      {684, -32752, "the first one past the top"},
      {0, -48, "record 0"},
      {1365, -64, "the last countable record"},
      {1367, 32, "wrapped past zero: the middle of record 1"},
      {-1, -96, "a negative number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(personreg::record_offset(c.k), c.offset);
  }
}

// The file holds all 1365 records, so a miss here comes from the wrapped offset and not from a
// short file. Number 1367 shows the opposite case: it is past the last record, yet its offset of
// 32 is good and the read succeeds on the wrong bytes.
TEST(person_file, read_record_reaches_records_1_to_683_only) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  const std::string file = numbered_records(1365);
  write_file(path, file);
  const struct {
    int16 k;
    std::optional<std::size_t> from;  // the byte the record is read from, if any
    const char* why;
  } cases[] = {
      {1, 0, "the first record"},
      {683, 32736, "the last reachable record"},
      {684, std::nullopt, "its position is negative, though the file holds it"},
      {0, std::nullopt, "record 0 is at -48"},
      {1365, std::nullopt, "the last record of the file"},
      {1367, 32, "wrapped past zero: reads across records 1 and 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case gets a reader of its own, because a failed read would make the reads of the later
    // cases fail too.
    person_in_file in;
    ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
    person p = untouched;
    const bool read = in.read_record(c.k, p).done();
    EXPECT_EQ(read, c.from.has_value());
    EXPECT_EQ(in.failed(), !c.from.has_value());
    // For 1367 the bytes wanted are 32 to 79: the last 16 bytes of record 1 and the first 32 of
    // record 2. Where no read can happen, the person must still hold 0x55 in every byte.
    const std::string want = c.from ? file.substr(*c.from, 48) : image_of(untouched);
    EXPECT_EQ(image_of(p), want);
  }
}

TEST(person_file, listing_reads_every_record_in_order_then_meets_the_end) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  write_file(path, numbered_records(1365));
  person_in_file in;
  ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
  const int16 n = personreg::record_count(personreg::end_position(in.seek_to_end().length));
  ASSERT_EQ(n, 1365);
  // The seek that gave the length left the position at the end, so without this rewind the first
  // read would already fail.
  in.rewind();
  int16 wrong = 0;
  for (int16 k = 1; k <= n; ++k) {
    person p = untouched;
    if (!in.read_next_record(p) || image_of(p) != image_of(numbered(k))) {
      ADD_FAILURE() << "record " << k << " read as \"" << name_of(p) << "\"";
      // Five wrong records are enough to show the pattern; one early slip would otherwise report
      // up to 1365 failures.
      if (++wrong == 5) {
        break;
      }
    }
  }
  // The position is now at byte 65,520, exactly the end. No byte is found, so nothing of the
  // person changes, unlike a read that meets a partial record.
  person past = untouched;
  EXPECT_FALSE(in.read_next_record(past));
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(image_of(past), image_of(untouched));
}

// The number of read calls this process has made, or nothing where the
// system does not tell.
std::optional<long long> read_calls() {
  // The file holds pairs of a key and a number, and the key read by >> keeps its colon, hence
  // "syscr:" below. If the file cannot be opened, the loop does not run and the answer is nothing.
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") {
      return value;
    }
  }
  return std::nullopt;
}

// The 65,520 bytes must come through a large buffer. One read call for each record would make 1365
// calls, and a buffer of 4096 bytes would still need 16, twice the bound of 8.
TEST(person_file, listing_1365_records_takes_a_handful_of_reads) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  write_file(path, numbered_records(1365));
  person_in_file in;
  ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
  // The count is taken after the open, so that calls made while opening do not use up part of the
  // bound.
  const std::optional<long long> before = read_calls();
  if (!before) {
    GTEST_SKIP() << "no read count in /proc/self/io";
  }
  person p;
  for (int k = 0; k < 1365; ++k) {
    ASSERT_TRUE(in.read_next_record(p));
  }
  const std::optional<long long> after = read_calls();
  ASSERT_TRUE(after);
  // The count includes the read of /proc/self/io itself.
  EXPECT_LE(*after - *before, 8);
}

// The file is read back between the steps, while the out file is still open: a record reported as
// saved must already be visible to another reader and not wait in a buffer for the close.
TEST(person_file, appending_adds_records_after_the_existing_ones_at_once) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  const std::string three = numbered_records(3);
  write_file(path, three);
  const person fourth = person_of("Sidorova Anna", "remains of a longer name", 41, 30, 11, 1983);
  const person fifth = person_of("B", "", 7, 1, 1, 2017);

  person_out_file out;
  ASSERT_FALSE(out.open_for_appending(path.c_str()).failed());
  EXPECT_EQ(read_file(path), three) << "opening truncates nothing";
  ASSERT_TRUE(out.append_record(fourth).saved());
  EXPECT_EQ(read_file(path), three + image_of(fourth)) << "the record is in the file before the close";
  ASSERT_TRUE(out.append_record(fifth).saved());
  EXPECT_FALSE(out.close().failed());
  EXPECT_EQ(read_file(path), three + image_of(fourth) + image_of(fifth));

  person_in_file in;
  ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
  EXPECT_EQ(personreg::record_count(personreg::end_position(in.seek_to_end().length)), 5);
  person p = untouched;
  // Reading by number sets the position itself, so no rewind is needed after the seek to the end.
  // Record 4 is read from byte 144 and record 5 from byte 192.
  ASSERT_TRUE(in.read_record(4, p));
  EXPECT_EQ(image_of(p), image_of(fourth));
  ASSERT_TRUE(in.read_record(5, p));
  EXPECT_EQ(image_of(p), image_of(fifth));
}

TEST(person_file, record_bytes_come_back_unchanged) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  // The empty file has to exist first, since opening for appending creates none.
  write_file(path, "");
  // Line feed, carriage return and the old end-of-file character, in the
  // numbers and in the name and its remains.
  const person people[] = {
      person_of("Line\rfeed\x1A", "\n\r\x1A", 10, 13, 26, 0x0D0A),
      person_of("\x1A", "\x1A", 26, 26, 26, 0x1A1A),
      person_of("A", "\r\n", 0x0A0D, 10, 10, 0x0A1A),
  };
  person_out_file out;
  ASSERT_FALSE(out.open_for_appending(path.c_str()).failed());
  std::string want;
  // Numbers are stored low byte first, so the age 0x0A0D lies in the file as 0D 0A, the pair that
  // a text-mode stream may shorten to one byte. Comparing whole images shows any byte that is
  // added, dropped or changed.
  for (const person& p : people) {
    ASSERT_TRUE(out.append_record(p).saved());
    want += image_of(p);
  }
  out.close();
  EXPECT_EQ(read_file(path), want);

  person_in_file in;
  ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
  for (const person& p : people) {
    person got = untouched;
    ASSERT_TRUE(in.read_next_record(got));
    EXPECT_EQ(image_of(got), image_of(p));
  }
}

// Two records spelled out byte by byte.
constexpr char fixture[] =
    // Record 1: "Ann", its zero byte, remains of an older name, zeros to 40.
    "Ann\0ette Marie"
    "\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0"
    "\x1A\x00"  // age 26
    "\x0A\x00"  // day 10
    "\x0D\x00"  // month 13
    "\xC6\x07"  // year 1990
    // Record 2: "Ivanov I.I.", zeros to 40.
    "Ivanov I.I."
    "\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0\0\0\0"
    "\xFB\xFF"   // age -5
    "\x1F\x00"   // day 31
    "\x0C\x00"   // month 12
    "\x3A\xF8";  // year -1990
// The sizeof counts the literal's own closing zero byte, hence the - 1. A miscounted run of zeros
// above stops the build here, where it would otherwise shift all later fields.
static_assert(sizeof fixture - 1 == 2 * personreg::record_size);

TEST(person_file, fixture_records_read_as_the_persons_they_spell) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  // The length is passed because the fixture contains zero bytes; built from the pointer alone,
  // the string would end after "Ann". The numbers fix the byte order too: C6 07 must read as
  // 0x07C6 = 1990, and 3A F8 as 0xF83A, which is -1990 when signed.
  write_file(path, std::string(fixture, sizeof fixture - 1));
  const struct {
    const char* name;
    int16 age, day, month, year;
  } want[] = {{"Ann", 26, 10, 13, 1990}, {"Ivanov I.I.", -5, 31, 12, -1990}};

  person_in_file in;
  ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    person p = untouched;
    ASSERT_TRUE(in.read_next_record(p));
    EXPECT_EQ(name_of(p), w.name);
    EXPECT_EQ(p.age, w.age);
    EXPECT_EQ(p.birgh[0], w.day);
    EXPECT_EQ(p.birgh[1], w.month);
    EXPECT_EQ(p.birgh[2], w.year);
  }
}

// A miss is remembered by the reader and makes later reads fail, wherever they are placed. Callers
// therefore have to open the file again before they can read on, and both ways are tried here:
// with a close before the open and without one.
TEST(person_file, a_failed_read_lasts_through_rewind_until_the_file_is_opened_again) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  write_file(path, numbered_records(3));
  // Number 4 gives the good offset 144, which is the file's length, so that read finds no bytes.
  // Numbers 0 and 684 give -48 and -32752, which are no positions at all. All three must behave
  // alike.
  const struct {
    int16 k;
    const char* why;
  } misses[] = {{0, "a negative position"}, {4, "just past the end"}, {684, "wrapped to a negative position"}};
  for (const auto& m : misses) {
    SCOPED_TRACE(m.why);
    person_in_file in;
    ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
    person p = untouched;
    const personreg::read_result missed = in.read_record(m.k, p);
    EXPECT_FALSE(missed);
    EXPECT_TRUE(in.failed());
    EXPECT_FALSE(missed.failure(path.c_str()).failed()) << "no record there is no error of the system";
    in.rewind();
    EXPECT_FALSE(in.read_next_record(p)) << "the rewind keeps the failure";
    EXPECT_FALSE(in.read_record(1, p)) << "so does a seek to a good record";
    EXPECT_EQ(image_of(p), image_of(untouched));

    // Closing clears the failed mark by itself, before any new open.
    in.close();
    EXPECT_FALSE(in.failed());
    ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
    ASSERT_TRUE(in.read_next_record(p)) << "a new open starts at record 1";
    EXPECT_EQ(image_of(p), image_of(numbered(1)));

    // The same miss is made once more, so that the open below meets a reader that is both failed
    // and still open.
    ASSERT_FALSE(in.read_record(m.k, p));
    ASSERT_FALSE(in.open_for_reading(path.c_str()).failed()) << "an open with no close before";
    ASSERT_TRUE(in.read_next_record(p));
    EXPECT_EQ(image_of(p), image_of(numbered(1)));
  }
}

// A short read still copies what it found into the person. After a read that fails this way the
// person is a mixture of two records, so its contents must not be used as a record.
TEST(person_file, a_read_that_meets_the_end_keeps_the_bytes_found) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  const std::string file = numbered_records(2) + "tail";  // 100 bytes
  write_file(path, file);
  person_in_file in;
  ASSERT_FALSE(in.open_for_reading(path.c_str()).failed());
  EXPECT_EQ(personreg::record_count(personreg::end_position(in.seek_to_end().length)), 2) << "the tail is not counted";
  in.rewind();
  person p = untouched;
  ASSERT_TRUE(in.read_next_record(p));
  ASSERT_TRUE(in.read_next_record(p));
  EXPECT_EQ(image_of(p), image_of(numbered(2)));
  const personreg::read_result at_end = in.read_next_record(p);
  EXPECT_FALSE(at_end);
  EXPECT_TRUE(in.failed());
  EXPECT_FALSE(at_end.failure(path.c_str()).failed()) << "the end of the file is no error";
  // The person held record 2 before the read. Its name "record 2" becomes "tailrd 2", and bytes 4
  // to 47 keep their old values.
  EXPECT_EQ(image_of(p), "tail" + image_of(numbered(2)).substr(4)) << "the 4 bytes found, the rest as it was";
}

// The open is where the missing file is reported. The read and the seek that follow name no error
// of their own, so a caller that drops the result of the open could not tell a missing file from
// an empty one.
TEST(person_file, a_file_that_is_not_there_or_not_regular_reads_nothing_and_is_no_read_error) {
  temporary_directory dir;
  person_in_file in;
  const std::string missing = dir.file("missing.dat");
  EXPECT_EQ(described(in.open_for_reading(missing.c_str())), system_failure("cannot open", missing, ENOENT));
  person p = untouched;
  const personreg::read_result nothing = in.read_next_record(p);
  EXPECT_FALSE(nothing);
  EXPECT_FALSE(nothing.failure(missing.c_str()).failed()) << "a stream that did not open read nothing: no read error";
  EXPECT_FALSE(in.seek_to_end().failure.failed());
  EXPECT_EQ(image_of(p), image_of(untouched));
}

// An append with no file open gives EBADF and an empty file name, since there is no path to name.
// That failure does not last: the same object opens and appends normally afterwards, until it is
// closed.
TEST(person_file, a_failed_or_closed_out_file_writes_nothing) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  write_file(path, numbered_records(1));
  person_out_file out;
  EXPECT_EQ(described(out.append_record(numbered(2)).failure), system_failure("cannot write", "", EBADF))
      << "never opened";
  EXPECT_FALSE(out.close().failed()) << "nothing to close";
  ASSERT_FALSE(out.open_for_appending(path.c_str()).failed());
  ASSERT_TRUE(out.append_record(numbered(2)).saved());
  out.close();
  EXPECT_FALSE(out.append_record(numbered(3)).saved()) << "closed";
  EXPECT_EQ(read_file(path), numbered_records(2));
}

// A record of the appender test: every byte tells its writer and its index.
person appended(int16 writer, int16 index) {
  // Example: writer 3, index 7 gives the name "writer 3.7", age 3, day 7, month 300 and year 2007.
  // The age is what later tells which writer a record came from.
  const std::string id = std::to_string(writer) + "." + std::to_string(index);
  return person_of("writer " + id, id + ":", writer, index, numeric::widths::wrapping_mul(writer, int16{100}),
                   numeric::widths::wrapping_add(index, int16{2000}));
}

// Eight processes append 50 records each to one file. The records may interleave in any way, but
// each must be in one piece, and those of one writer must keep their order.
TEST(person_file, appenders_running_at_once_leave_whole_records) {
  constexpr int16 writers = 8;
  constexpr int16 per_writer = 50;
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  write_file(path, "");

  // Every writer waits for the end of one shared pipe: all start together.
  test_support::pipe_ends start = test_support::make_pipe();
  std::vector<test_support::process> children;
  for (int16 w = 0; w < writers; ++w) {
    std::string mine;
    for (int16 i = 0; i < per_writer; ++i) {
      mine += image_of(appended(w, i));
    }
    // Each writer has a records file of its own, so no probe can read a list that is being written
    // for another.
    test_support::launch_options options = probe("append", path, dir.file("writer " + std::to_string(w)), mine);
    options.input = test_support::input_descriptor{start.read.get()};
    children.push_back(test_support::spawn(options));
  }
  // The children already have the read end as their standard input, so the parent gives up its own
  // copy.
  start.read.reset();
  // A pipe ends for its readers once no process holds its write end. The parent's is closed after
  // the last spawn, so no probe can begin while others are still to be started; a copy left open
  // in a child would keep them all waiting.
  start.write.reset();  // all start together
  for (test_support::process& child : children) {
    const test_support::run_result end = child.run_to_end();
    EXPECT_EQ(end.exit_status, 0) << "a writer failed: " << end.describe() << " " << end.err;
  }

  const std::string file = read_file(path);
  // The total must be 8 * 50 * 48 = 19,200 bytes. The loop below decodes 48 bytes at each step, so
  // the test stops here if the size is wrong and a last step could run past the end.
  ASSERT_EQ(file.size(), std::size_t{writers} * per_writer * personreg::record_size);
  int16 next_index[writers] = {};
  for (std::size_t at = 0; at < file.size(); at += personreg::record_size) {
    person p;
    personreg::decode_record(reinterpret_cast<const unsigned char*>(file.data() + at), p);
    const int16 w = p.age;
    // The writer number comes from the file and is about to be used as an index, so it is checked
    // first.
    ASSERT_TRUE(w >= 0 && w < writers) << "record at byte " << at << " is not whole";
    // The record is compared with the next one due from its own writer, which catches a mixed,
    // lost, repeated or misplaced record at the byte where it starts.
    ASSERT_EQ(image_of(p), image_of(appended(w, next_index[w])))
        << "record at byte " << at << ": writer " << w << "'s records whole and in their order";
    ++next_index[w];
  }
  for (int16 w = 0; w < writers; ++w) {
    EXPECT_EQ(next_index[w], per_writer) << "writer " << w;
  }
}

// The three records take 144 bytes and the limit is 144 + 20 = 164, so 20 of the 48 bytes of
// record 4 fit. A piece left there would shift every record appended later, which is why the
// length must be back at 144.
TEST(person_file, a_record_cut_by_the_file_size_limit_is_taken_back) {
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  const std::string three = numbered_records(3);
  write_file(path, three);
  // SIGXFSZ ignored on purpose: the class's write past the limit fails with
  // EFBIG instead of ending the probe. The soft limit cuts the next record
  // after 20 bytes; the probe raises it to the hard limit before reopening.
  test_support::launch_options options = probe("cut", path, dir.file("record 4"), image_of(numbered(4)));
  options.ignored_signals = {SIGXFSZ};
  options.limits = {{RLIMIT_FSIZE, three.size() + 20}};
  test_support::process child = test_support::spawn(options);
  const test_support::run_result end = child.run_to_end();
  EXPECT_EQ(end.exit_status, 0) << end.describe() << " " << end.err;
  const std::string& report = end.out;
  // In this order: the first append fails with EFBIG, the piece is gone, a second append through
  // the same open file is not saved either, and one after the limit is raised and the file
  // reopened is saved.
  EXPECT_EQ(report, "append 0 error " + std::to_string(EFBIG) + " length 144 again 0 reopened 1");
  // The probe tried record 4 three times, and it must be in the file exactly once.
  EXPECT_EQ(read_file(path), numbered_records(4)) << "no piece of the cut record stays";
}

TEST(person_file, the_data_file_is_never_held_on_a_standard_descriptor) {
  // With descriptor 0 closed, an open took it, and a read of standard input
  // (or, on 1 and 2, the dialogue's text) went to the data file.
  temporary_directory dir;
  const std::string path = dir.file(personreg::data_file_name);
  test_support::write_file(path, "");
  // The copy is asked for at 3 or above so that it does not itself take one of the standard
  // descriptors. It must exist before descriptor 0 is closed, or standard input could not be put
  // back.
  const int saved_input = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved_input, 0);
  ::close(0);
  person_out_file out;
  // Results are kept in variables and checked after descriptor 0 is restored, so that nothing is
  // reported while standard input is missing. An open takes the lowest free number, which is 0 at
  // this point.
  const bool opened = !out.open_for_appending(path.c_str()).failed();
  person_in_file in;
  const bool opened_for_reading = !in.open_for_reading(path.c_str()).failed();
  // Asking for the flags of a closed descriptor fails with EBADF. This has to be asked before the
  // dup2 below, which fills descriptor 0 again.
  const bool zero_still_closed = ::fcntl(0, F_GETFD) == -1 && errno == EBADF;
  ::dup2(saved_input, 0);
  ::close(saved_input);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(opened_for_reading);
  EXPECT_TRUE(zero_still_closed) << "an open took descriptor 0";
  // The dup2 would have replaced the data file if it had been on descriptor 0; the append shows
  // that the open file still works.
  EXPECT_TRUE(out.append_record(numbered(1)).saved());
}

// An open that blocks would hang this test rather than fail it. Each case puts a different kind of
// thing at the data file's name and tries both classes on it.
TEST(person_file, only_a_regular_file_opens_and_no_open_blocks) {
  // A device took every record into nothing (/dev/null) or failed each one
  // (/dev/full); a FIFO with no reader held the append's open for ever, and
  // one with no writer the read's open (a FIFO put at the name between two
  // persons hung the listing). A directory opened for reading and failed
  // every read.
  const struct {
    const char* why;
    const char* device;  // the link's target; null for a FIFO, "" for a directory
  } cases[] = {
      {"a link to a device that takes everything into nothing", "/dev/null"},
      {"a link to a device that is always full", "/dev/full"},
      {"a FIFO that nobody reads or writes", nullptr},
      {"a directory", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A system without the device skips that case, as the link would lead nowhere and the open
    // would fail for another reason.
    if (c.device != nullptr && *c.device != '\0' && !test_support::file_exists(c.device)) {
      continue;
    }
    temporary_directory dir;
    const std::string path = dir.file(personreg::data_file_name);
    if (c.device == nullptr) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (*c.device == '\0') {
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    } else {
      ASSERT_EQ(::symlink(c.device, path.c_str()), 0);
    }
    person_out_file out;
    const system_floor::failure for_appending = out.open_for_appending(path.c_str());
    // This picks out the directory. The system itself refuses to open one for writing, so the
    // failure carries EISDIR; the other cases are told by their kind.
    if (*(c.device == nullptr ? "" : c.device) == '\0' && c.device != nullptr) {
      EXPECT_EQ(described(for_appending), system_failure("cannot open", path, EISDIR))
          << "a directory never opens for writing";
    } else {
      EXPECT_EQ(for_appending.kind, system_floor::failure_kind::not_a_regular_file);
      EXPECT_STREQ(system_floor::reason_text(for_appending), "not a regular file");
    }
    EXPECT_FALSE(out.append_record(numbered(1)).saved());
    person_in_file in;
    // A directory can be opened for reading on POSIX systems, so here it has to be refused by its
    // kind like the others.
    EXPECT_EQ(in.open_for_reading(path.c_str()).kind, system_floor::failure_kind::not_a_regular_file);
    EXPECT_TRUE(in.failed());
  }
}

}  // namespace
