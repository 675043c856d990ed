// Whole runs of the register dialogue over prepared data files: standard
// output byte for byte, the exit status, and the data file afterwards.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "personreg/register_dialogue.hpp"
#include "tests/support/counting_console.hpp"
#include "tests/support/dialogue_run.hpp"
#include "tests/support/files.hpp"
#include "tests/support/register_records.hpp"
#include "tests/support/register_transcript.hpp"
#include "tests/support/run_conditions.hpp"
#include "tests/support/spawn.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using test_support::entry;
using test_support::file_holds;
using test_support::read_file;
using test_support::record;
using test_support::records;
using test_support::temporary_directory;
using test_support::write_file;
using namespace test_support::register_transcript;

// What one run of the dialogue left behind, copied out before the run's temporary directory goes,
// so a test can check the transcript, the counts and the file together.
struct register_run {
  std::string out;
  std::string err;
  int status = -1;
  // Key waits and clearings come from the counters of the services handed to the dialogue. An
  // aborted run shows in the waits: three for a whole run, fewer when an open fails.
  int waits = 0;
  int clears = 0;
  std::string file;  // the data file afterwards
};

// Runs the dialogue in this process on an inform.dat in a fresh directory. A null initial_file
// writes no file at all, which differs from an empty string: that one gives an existing register
// with no records. on_wait, when given, is called with the number of the key wait, counted from 1,
// and the data file's path, so a test can change the file at a known point of the run.
register_run run_register(const std::string* initial_file, const std::string& input,
                          std::function<void(int, const std::string&)> on_wait = nullptr) {
  temporary_directory dir;
  const std::string path = dir.file("inform.dat");
  if (initial_file != nullptr) {
    write_file(path, *initial_file);
  }
  // Stays empty when the test gave no callback. The lambda holds on_wait and path by reference,
  // which is enough because both outlive the call of run_dialogue below.
  std::function<void(int)> at_wait;
  if (on_wait) {
    at_wait = [&](int k) { on_wait(k, path); };
  }
  test_support::dialogue_run dialogue = test_support::run_dialogue(
      input,
      [&](auto& in, auto& out, auto& err, auto& services) {
        return personreg::run_register(in, out, err, services, path.c_str());
      },
      at_wait);
  register_run run;
  run.out = std::move(dialogue.out);
  run.err = std::move(dialogue.err);
  run.status = dialogue.status;
  run.waits = dialogue.services.waits;
  run.clears = dialogue.services.clears;
  // Read while dir still exists: its destructor removes the file on return.
  run.file = read_file(path);
  return run;
}

// The numbers are age, day, month and year. The dates are chosen for the range tests: of these
// five, the range 1 1 1990 to 31 12 1995 takes Ann, Cid and Dee, with Cid exactly on its last day,
// and leaves out Bob (1985) and Eve (1960).
const entry ann{"Ann Lee", 30, 1, 2, 1990};
const entry bob{"Bob", 41, 15, 6, 1985};
const entry cid{"Cid", 25, 31, 12, 1995};
const entry dee{"Dee", 7, 1, 1, 1992};
const entry eve{"Eve", 60, 9, 9, 1960};

// What every whole run leaves besides its transcript: status 0, nothing on
// standard error, three key waits, one clearing, and the file appended to.
void expect_a_whole_run(const register_run& run, const std::string& initial, const std::vector<entry>& added) {
  // These hold only for runs that get past every open; a run ended by a failed open has status 1
  // and fewer waits, so those tests check their own values.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.waits, 3) << "a key after the listing, after the pick and at the end";
  EXPECT_EQ(run.clears, 1);
  EXPECT_TRUE(file_holds(run.file, initial, added)) << "the old records untouched, the new ones after them";
}

// One person typed onto a file, a pick, and a range that takes everybody:
// the record the pick shows.
struct pick_case {
  std::vector<entry> before;  // the data file at the start
  entry typed_person;
  const char* answer;
  // The record whose row must follow the pick. It differs from the one the answer names when the
  // number is out of range or names no record.
  entry shown;
  const char* why;
};

// The answers lie on and around the limits of 1 to n, where n counts the person just typed as
// well. An answer outside 0 to n is replaced by n / 2 in whole numbers, so 5 records give record 2
// and a single record gives 0, which is handled like a typed 0.
TEST(register_dialogue, the_pick_shows_the_record_it_names_or_falls_back) {
  const std::vector<entry> four = {ann, bob, cid, dee};
  const pick_case cases[] = {
      {{ann, bob}, cid, "2", bob, "three records: listed from 1, tabled from 0, all selected"},
      {four, eve, "9", bob, "five records, pick 9: above n, so n / 2 = record 2"},
      {four, eve, "-1", bob, "five records, pick -1: below 0, so record 2"},
      {four, eve, "5", eve, "five records, pick 5: the last record"},
      {four, eve, "1", ann, "five records, pick 1: the first record"},
      {four, eve, "0", eve, "pick 0 names no record: the last record listed; the table still reads all"},
      {{}, ann, "3", ann, "one record: 3 becomes n / 2 = 0, no record, the record listed is shown"},
      {{}, ann, "1", ann, "one record: 1 is that record"},
  };
  for (const pick_case& c : cases) {
    SCOPED_TRACE(c.why);
    // The listing and the table read the file after the append, so the expected rows are the old
    // records followed by the typed one.
    std::vector<entry> after = c.before;
    after.push_back(c.typed_person);
    const std::string initial = records(c.before);
    // The input follows the order of the questions: the person, n to end the typing loop, the
    // pick, then the six numbers of the range.
    const register_run run = run_register(&initial, typed_input(c.typed_person, "n\n") + c.answer + "\n" + everybody);
    EXPECT_EQ(run.out, typed(1) + listing(after) + pick(after.size(), row(c.shown)) + table(after) + range_prompts +
                           rows(after));
    expect_a_whole_run(run, initial, {c.typed_person});
  }
}

// A run given by its raw input and whole expected output, for cases where the typing loop or the
// range is what matters.
struct register_case {
  std::vector<entry> before;  // the data file at the start
  std::string input;
  // What must be in the file after the old records. It can differ from what the input seems to
  // type: the rest of an answer such as yes becomes part of the next person.
  std::vector<entry> added;  // the records appended
  std::string want;
  const char* why;
};

// Only a small y asks for another person; the first character that is not white space decides. The
// number given to typed is the number of persons asked for, so it must match the number of records
// added. In the range that selects nobody, Ann and Bob were born before 15 6 1990 and Cid after 10
// 3 1995.
TEST(register_dialogue, whole_runs_write_exactly_the_expected_transcript) {
  const register_case cases[] = {
      {{ann},
       typed_input(bob, "y\n") + typed_input(cid, "Y\n") + "2\n" + everybody,
       {bob, cid},
       typed(2) + listing({ann, bob, cid}) + pick(3, row(bob)) + table({ann, bob, cid}) + range_prompts +
           rows({ann, bob, cid}),
       "y goes on, Y ends the loop"},
      {{},
       typed_input(ann, "yes\n") + "41\n15 6 1985\nn\n1\n" + everybody,
       {ann, {"s", 41, 15, 6, 1985}},
       typed(2) + listing({ann, {"s", 41, 15, 6, 1985}}) + pick(2, row(ann)) + table({ann, {"s", 41, 15, 6, 1985}}) +
           range_prompts + rows({ann, {"s", 41, 15, 6, 1985}}),
       "yes goes on, the e is discarded and the s is the next name"},
      {{},
       typed_input(ann, "\n\n   y\n") + typed_input(bob, "q\n") + "1\n" + everybody,
       {ann, bob},
       typed(2) + listing({ann, bob}) + pick(2, row(ann)) + table({ann, bob}) + range_prompts + rows({ann, bob}),
       "empty lines are no answer; any other letter ends the loop"},
      {{ann, bob},
       typed_input(cid, "n\n") + "1\n15 6 1990 10 3 1995\n",
       {cid},
       typed(1) + listing({ann, bob, cid}) + pick(3, row(ann)) + table({ann, bob, cid}) + range_prompts,
       "a range that selects nobody: nothing after the last range prompt"},
      {{ann, bob, cid, dee, eve},
       typed_input({"Fay", 1, 2, 3, 1993}, "n\n") + "2\n1 1 1990 31 12 1995\n",
       {{"Fay", 1, 2, 3, 1993}},
       typed(1) + listing({ann, bob, cid, dee, eve, {"Fay", 1, 2, 3, 1993}}) + pick(6, row(bob)) +
           table({ann, bob, cid, dee, eve, {"Fay", 1, 2, 3, 1993}}) + range_prompts +
           rows({ann, cid, dee, {"Fay", 1, 2, 3, 1993}}),
       "the filter keeps array order and writes no heading"},
  };
  for (const register_case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string initial = records(c.before);
    const register_run run = run_register(&initial, c.input);
    EXPECT_EQ(run.out, c.want);
    expect_a_whole_run(run, initial, c.added);
  }
}

// The pick's byte offset is (pick - 1) * 48 held in 16 signed bits. Pick 683 gives 682 * 48 =
// 32,736, which fits below 32,767; pick 684 gives 32,784, which wraps to -32,752, and pick 700
// gives 33,552, which wraps to -31,984. No record lies at a negative offset, so the buffer keeps
// the last record listed.
TEST(register_dialogue, picks_beyond_record_683_wrap_before_the_start) {
  std::vector<entry> file;
  // 699 records here and one typed make 700, enough to go past the limit. The remainders keep days
  // in 1 to 28, months in 1 to 12 and years in 1900 to 1999, while name and age differ in each
  // record, so a wrong row shows.
  for (int k = 1; k <= 699; ++k) {
    file.push_back({"person " + std::to_string(k), k, k % 28 + 1, k % 12 + 1, 1900 + k % 100});
  }
  const entry last{"the last", 1, 1, 1, 2000};
  std::vector<entry> after = file;
  after.push_back(last);
  const std::string initial = records(file);
  struct {
    const char* answer;
    entry shown;
    const char* why;
  } const picks[] = {
      {"683", after[682], "683 is the last record a number can reach (byte 32,736)"},
      {"684", last, "684 wraps to a negative offset: nothing read, the last listed record shown"},
      {"700", last, "700 too"},
  };
  for (const auto& p : picks) {
    SCOPED_TRACE(p.why);
    // The range ends in year 0, before it starts, so it selects nobody and the expected output can
    // stop at the range prompts.
    const register_run run = run_register(&initial, typed_input(last, "n\n") + p.answer + "\n1 1 1 0 0 0\n");
    EXPECT_EQ(run.out, typed(1) + listing(after) + pick(700, row(p.shown)) + table(after) + range_prompts);
    EXPECT_TRUE(file_holds(run.file, initial, {last}));
  }
}

// After a failed read the dialogue still goes through all its later steps, with three key waits
// and status 0. What changes is what it stores and selects: a person is appended only when all its
// values were read, and the range is applied only when all six numbers were.
TEST(register_dialogue, reads_that_fail_end_the_loop_and_store_nothing_unread) {
  const std::string three = records({ann, bob, cid});
  const std::vector<entry> file = {ann, bob, cid};
  struct failure_case {
    std::string input;
    // Empty when the reading stopped inside the person; then the transcript has person_prompts,
    // without the continue question that typed(1) includes.
    std::vector<entry> added;
    std::string want;
    const char* why;
  } const cases[] = {
      {"Dee\nabc\n",
       {},
       person_prompts + listing(file) + pick(3, row(ann)) + table(file) + range_prompts,
       "a letter for the age: no record, no continue question; every later read fails at once, "
       "the pick takes n / 2 = 1, no range test"},
      {"", {}, person_prompts + listing(file) + pick(3, row(ann)) + table(file) + range_prompts, "no input at all"},
      {typed_input(dee, ""),
       {dee},
       typed(1) + listing({ann, bob, cid, dee}) + pick(4, row(bob)) + table({ann, bob, cid, dee}) + range_prompts,
       "the input ends at the continue question: the person is stored, the loop ends"},
      {typed_input(dee, "n\n") + "x\n",
       {dee},
       typed(1) + listing({ann, bob, cid, dee}) + pick(4, row(bob)) + table({ann, bob, cid, dee}) + range_prompts,
       "no number at the pick: j stays n + 1 and becomes n / 2 = 2; the range reads fail"},
      {typed_input(dee, "n\n") + "1\n1 1 1990 31 12\n",
       {dee},
       typed(1) + listing({ann, bob, cid, dee}) + pick(4, row(ann)) + table({ann, bob, cid, dee}) + range_prompts,
       "one range value missing: no person is tested"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.why);
    const register_run run = run_register(&three, c.input);
    EXPECT_EQ(run.out, c.want);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.waits, 3);
    EXPECT_TRUE(file_holds(run.file, three, c.added));
  }
}

// Here n / 2 is 0 and no record was ever listed or typed in full, so there is nothing to fall back
// on, unlike a pick of 0 in a file that has records.
TEST(register_dialogue, an_empty_file_shows_no_rows_and_no_unread_person) {
  const std::string empty;
  const register_run run = run_register(&empty, "");
  EXPECT_EQ(run.out, person_prompts + listing({}) + pick(0, "") + table({}) + range_prompts)
      << "no person was typed in full and the file holds none: the pick writes nothing";
  EXPECT_EQ(run.file, "");
}

TEST(register_dialogue, a_file_that_cannot_be_opened_ends_the_run_with_status_1) {
  // The open for appending comes before the first question, so none of the typed input shows in
  // the output. The one key wait is the one after the error message.
  const register_run missing = run_register(nullptr, typed_input(ann, "n\n"));
  EXPECT_EQ(missing.out, "Opening file ERROR!!!!!");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.waits, 1);
  EXPECT_EQ(missing.clears, 1);
  EXPECT_NE(missing.err.find("personreg: cannot open "), std::string::npos) << missing.err;
  // Only the end of the path is compared, because the temporary directory's name changes from run
  // to run.
  EXPECT_NE(missing.err.find("inform.dat for appending: No such file or directory (an empty register is made "
                             "with: touch "),
            std::string::npos)
      << missing.err;

  // The file goes away while the listing waits for its key: the second open fails.
  const std::string one = records({ann});
  // Bob was appended and listed before the first wait, so the listing has both records although
  // the file is gone right after it.
  const register_run gone = run_register(&one, typed_input(bob, "n\n") + "1\n", [](int wait, const std::string& path) {
    if (wait == 1) {
      ::unlink(path.c_str());
    }
  });
  EXPECT_EQ(gone.out, typed(1) + listing({ann, bob}) + "ERROR in file!!!!!");
  EXPECT_EQ(gone.status, 1);
  // One wait after the listing and one after the error message.
  EXPECT_EQ(gone.waits, 2);
  EXPECT_NE(gone.err.find("inform.dat for reading: No such file or directory"), std::string::npos) << gone.err;
}

TEST(register_dialogue, a_data_file_that_is_no_longer_regular_is_refused_by_the_next_open) {
  // The file is put aside for a directory while the listing waits for its
  // key. The pick's open once took the directory, and every read of it
  // failed: the run ended with status 0.
  const std::string two = records({ann, bob});
  const register_run run =
      run_register(&two, typed_input(cid, "n\n") + "1\n" + everybody, [](int wait, const std::string& path) {
        if (wait == 1) {
          ::unlink(path.c_str());
          ::mkdir(path.c_str(), 0700);
        }
      });
  EXPECT_EQ(run.out, typed(1) + listing({ann, bob, cid}) + "ERROR in file!!!!!");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.waits, 2);
  // Matching the end of the text also shows that the advice to make an empty register, given for a
  // missing file, does not follow here.
  EXPECT_TRUE(run.err.ends_with("inform.dat for reading: not a regular file\n")) << run.err;
}

// run_register can change the file only at a key wait, and the first one comes too late for this
// case. So the input goes through a pipe, and a second thread holds back the answer to the
// continue question until the file is gone.
TEST(register_dialogue, a_file_gone_before_the_listing_gives_the_read_error) {
  temporary_directory dir;
  const std::string path = dir.file("inform.dat");
  write_file(path, "");
  test_support::pipe_ends fds = test_support::make_pipe();
  // Feeds one person, waits until its record is in the file, removes the
  // file, and only then answers the continue question.
  std::thread feeder([&] {
    // Ends just before the answer to the continue question, so the dialogue stores the person and
    // then blocks on the pipe.
    const std::string person = typed_input(ann, "");
    (void)!::write(fds.write.get(), person.data(), person.size());
    struct stat st {};
    // One whole record is 48 bytes. The number of tries is limited, so a record that never arrives
    // makes the test fail and not hang.
    for (int tries = 0; tries < 2000 && (::stat(path.c_str(), &st) != 0 || st.st_size < 48); ++tries) {
      ::usleep(1000);
    }
    ::unlink(path.c_str());
    (void)!::write(fds.write.get(), "n\n", 2);
    // Closing the write end gives any later read an end of input; with it open, such a read would
    // block for ever.
    fds.write.reset();
  });
  std::string out_text;
  std::string err_text;
  test_support::counting_console services;
  int status = 0;
  {
    console::text_writer out(out_text);
    console::text_writer err(err_text);
    console::text_reader in(fds.read.get(), &out);
    status = personreg::run_register(in, out, err, services, path.c_str());
  }
  // The thread uses fds and path by reference, so it must end before they do.
  feeder.join();
  EXPECT_EQ(out_text, typed(1) + "ERROR in file!!!!!");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(services.waits, 1);
}

// True once thread `tid` of this process sits in a read(2) of descriptor
// `fd`, as /proc shows its current system call; waits at most 5 s.
bool wait_until_reading(pid_t tid, int fd) {
  const std::string file = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  char want[32];
  // The kernel shows the call's number in decimal and its arguments in hexadecimal, so on x86-64,
  // where read is call 0, descriptor 5 gives "0 0x5 ". The space at the end keeps descriptor 5
  // from matching 0x51.
  std::snprintf(want, sizeof want, "%ld 0x%x ", static_cast<long>(SYS_read), static_cast<unsigned>(fd));
  for (int tries = 0; tries < 5000; ++tries) {
    // Only a match at the very start counts. A thread that is not blocked shows other text, and
    // the loop tries again.
    if (read_file(file).rfind(want, 0) == 0) {
      return true;
    }
    ::usleep(1000);
  }
  return false;
}

// The file must vanish in a narrow gap: after the open that counts the records again, which would
// end the run with status 1, and before the open for the pick. The dialogue then finishes with all
// three waits, but with an empty table and status 2.
TEST(register_dialogue, a_failed_reopen_before_the_pick_reads_nothing_more) {
  if (test_support::runs_under_emulator) {
    GTEST_SKIP() << "under an emulator /proc shows the emulator's system calls, not this thread's read";
  }
  temporary_directory dir;
  const std::string path = dir.file("inform.dat");
  write_file(path, records({ann, bob}));
  test_support::pipe_ends fds = test_support::make_pipe();
  // Set on the dialogue's thread and read on the feeder's, hence atomic.
  std::atomic<bool> listed{false};
  test_support::counting_console services;
  services.on_wait = [&](int wait) { listed = listed || wait == 1; };
  // Taken here because this thread runs the dialogue; inside the feeder the call would give the
  // feeder's own number.
  const pid_t dialogue_thread = static_cast<pid_t>(::syscall(SYS_gettid));
  // Types a person; once the listing's key has gone and the dialogue waits
  // for the pick's answer (the file counted again, not yet opened for the
  // pick itself), removes the file, then answers the pick and the range.
  bool removed_in_time = false;
  std::thread feeder([&] {
    const std::string person = typed_input(cid, "n\n");
    (void)!::write(fds.write.get(), person.data(), person.size());
    for (int tries = 0; tries < 5000 && !listed; ++tries) {
      ::usleep(1000);
    }
    // The order matters: once the listing's key has gone, the next blocked read of the pipe is the
    // one for the pick's answer. The file is removed only if both were seen, so a false result
    // means the timing was missed.
    removed_in_time = listed && wait_until_reading(dialogue_thread, fds.read.get()) && ::unlink(path.c_str()) == 0;
    const std::string answers = "2\n" + everybody;
    (void)!::write(fds.write.get(), answers.data(), answers.size());
    fds.write.reset();
  });
  std::string out_text;
  std::string err_text;
  int status = 0;
  {
    console::text_writer out(out_text);
    console::text_writer err(err_text);
    console::text_reader in(fds.read.get(), &out);
    status = personreg::run_register(in, out, err, services, path.c_str());
  }
  feeder.join();
  // Checked after the join, which makes the plain bool readable here and keeps a failed assertion
  // from returning past a running thread, which would end the whole test program.
  ASSERT_TRUE(removed_in_time);
  // The answer was 2, yet Cid's row is expected. The count of 3 was taken before the file went.
  EXPECT_EQ(out_text, typed(1) + listing({ann, bob, cid}) + pick(3, row(cid)) + table({}) + range_prompts)
      << "the pick shows the record the listing left in the buffer; the table and the filter read nothing";
  EXPECT_EQ(err_text, "personreg: cannot open " + path + " for reading: " + std::strerror(ENOENT) +
                          " (an empty register is made with: touch " + path + ", or personreg-file create)\n")
      << "one line for the open that failed, none for the reads it made impossible";
  EXPECT_EQ(status, 2) << "the file could not be read: a script tells it from a range with nobody in it";
  EXPECT_EQ(services.waits, 3);
}

// Runs the built program itself in an empty directory, where it looks for inform.dat by its
// relative name.
TEST(register_dialogue, the_program_never_creates_its_data_file) {
  temporary_directory dir;
  const test_support::run_result run =
      test_support::run_program({.argv = {PERSONREG_PATH},
                                 .input = test_support::input_text{typed_input(ann, "n\n")},
                                 .working_directory = dir.path()});
  EXPECT_EQ(run.out, "Opening file ERROR!!!!!");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_FALSE(run.timed_out);
  EXPECT_FALSE(test_support::file_exists(dir.file("inform.dat")));
}

TEST(register_dialogue, the_program_appends_to_inform_dat_in_its_directory) {
  temporary_directory dir;
  write_file(dir.file("inform.dat"), records({ann}));
  const test_support::run_result run =
      test_support::run_program({.argv = {PERSONREG_PATH},
                                 .input = test_support::input_text{typed_input(bob, "n\n") + "2\n" + everybody},
                                 .working_directory = dir.path()});
  EXPECT_EQ(run.out,
            typed(1) + listing({ann, bob}) + pick(2, row(bob)) + table({ann, bob}) + range_prompts + rows({ann, bob}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  // Comparing the whole file shows that the old record kept its bytes and that exactly one was
  // added.
  EXPECT_EQ(read_file(dir.file("inform.dat")), records({ann, bob}));
}

}  // namespace
