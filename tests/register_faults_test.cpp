// personreg under faults: killed in the middle of its input loop, given a
// data file that is a link to a full device, or a damaged data file (a
// file-size limit and a directory for a data file are among the hostile
// environments), and system calls of the data file failed through the
// fault seam of its test-only build. Every run is the program itself,
// detached from any terminal; under the sanitizer preset it is built with
// AddressSanitizer, so a read past any buffer ends it with a report.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/fault_plan.hpp"
#include "tests/support/files.hpp"
#include "tests/support/register_records.hpp"
#include "tests/support/register_transcript.hpp"
#include "tests/support/spawn.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::entry;
using test_support::file_holds;
using test_support::input_text;
using test_support::le16;
using test_support::read_file;
using test_support::record;
using test_support::run_program;
using test_support::run_result;
using test_support::sanitizer_report;
using test_support::temporary_directory;
using test_support::write_file;

// What a person is typed as: name line, age line, the birth date on one line.
std::string typed(const entry& e) { return test_support::register_transcript::typed_input(e, ""); }

const std::vector<entry>& people = test_support::typed_persons;

// Two records that are already in the file.
const std::string existing = test_support::records(test_support::stored_persons);

// personreg run to its end in `dir` on `input`.
run_result run_in(const temporary_directory& dir, const std::string& input) {
  return run_program({.argv = {PERSONREG_PATH}, .input = input_text{input}, .working_directory = dir.path()});
}

// personreg with standard input on a pipe that stays open: the test types
// as a user would, waits for prompts, and signals it mid-dialogue. The
// program gets a session of its own, with no controlling terminal; standard
// output and error come on one pipe.
class piped_run {
 public:
  explicit piped_run(const std::string& directory) : program_(test_support::spawn(options(directory))) {}

  void type(const std::string& bytes) { program_.write_input(bytes); }

  // Reads output until `text` has appeared `times` times in all, or the time
  // is up. Output reaches the pipe before each read of standard input.
  bool wait_for(const std::string& text, std::size_t times, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (occurrences(text) >= times) {
        return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return false;
      }
      if (!program_.pump(left)) {
        return occurrences(text) >= times;
      }
    }
  }

  void send(int sig) const { program_.send_signal(sig); }

  // The signal that ended the program, or 0 (and -1 when it did not end in
  // time; it is killed when the run goes).
  int end_signal(std::chrono::milliseconds limit) {
    const std::optional<run_result> end = program_.wait_for_exit(limit);
    return end ? end->signal : -1;
  }

  const std::string& output() const { return program_.output(); }

 private:
  static test_support::launch_options options(const std::string& directory) {
    return {.argv = {PERSONREG_PATH},
            .input = test_support::input_pipe{},
            .errors_to_output = true,
            .working_directory = directory};
  }
  std::size_t occurrences(const std::string& text) const {
    std::size_t count = 0;
    for (std::size_t at = output().find(text); at != std::string::npos; at = output().find(text, at + 1)) {
      ++count;
    }
    return count;
  }

  test_support::process program_;
};

// Where in the input loop the signal arrives, after k persons were typed in
// full: at the next person's name prompt, in the middle of the next person
// (name and age typed, birth date not), or at the continue question of the
// k-th person (which is then already saved).
enum class moment { at_name_prompt, mid_person, at_continue_question };

struct interruption {
  int signal;
  std::size_t k;
  moment when;
};

TEST(register_faults, a_signal_in_the_input_loop_leaves_exactly_the_persons_typed) {
  std::vector<interruption> cases;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const std::size_t k : {std::size_t{1}, std::size_t{3}}) {
      for (const moment when : {moment::at_name_prompt, moment::mid_person, moment::at_continue_question}) {
        cases.push_back({sig, k, when});
      }
    }
  }
  cases.push_back({SIGTERM, 0, moment::at_name_prompt});
  cases.push_back({SIGINT, 0, moment::mid_person});

  for (const interruption& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + std::to_string(c.k) + " persons, moment " +
                 std::to_string(static_cast<int>(c.when)));
    temporary_directory dir;
    write_file(dir.file("inform.dat"), existing);
    piped_run run(dir.path());
    for (std::size_t p = 0; p < c.k; ++p) {
      ASSERT_TRUE(run.wait_for("Input FIO: ", p + 1, 10s)) << run.output();
      run.type(typed(people[p]));
      ASSERT_TRUE(run.wait_for("Continue input y/n ", p + 1, 10s)) << run.output();
      if (p + 1 < c.k || c.when != moment::at_continue_question) {
        run.type("y\n");
      }
    }
    if (c.when != moment::at_continue_question) {
      ASSERT_TRUE(run.wait_for("Input FIO: ", c.k + 1, 10s)) << run.output();
    }
    if (c.when == moment::mid_person) {
      run.type(people[c.k].name + "\n" + std::to_string(people[c.k].age) + "\n");
      ASSERT_TRUE(run.wait_for("Input Birgh (Day-Month-Year):  ", c.k + 1, 10s)) << run.output();
    }
    run.send(c.signal);
    EXPECT_EQ(run.end_signal(10s), c.signal);
    const std::vector<entry> saved(people.begin(), people.begin() + static_cast<std::ptrdiff_t>(c.k));
    EXPECT_TRUE(file_holds(read_file(dir.file("inform.dat")), existing, saved));
  }
}

TEST(register_faults, a_data_file_linked_to_a_full_device_is_refused_at_the_open) {
  // Each person was once "saved" into the device and reported lost, and the
  // run went on to list an empty file: a device is no register.
  if (!test_support::file_exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  temporary_directory dir;
  std::filesystem::create_symlink("/dev/full", dir.file("inform.dat"));
  const std::string input = typed(people[0]) + "y\n" + typed(people[1]) + "n\n1\n1 1 1 31 12 3000\n";
  const run_result r = run_in(dir, input);
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.err, "personreg: cannot open inform.dat for appending: not a regular file\n");
  EXPECT_EQ(r.out, "Opening file ERROR!!!!!");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("inform.dat")));
}

// A damaged data file and the record count its length gives.
struct damaged_file {
  std::string what;
  std::string bytes;
  int count;
};

// Random bytes, with no line end among them so that the listing's rows can
// be counted by their line ends.
std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(gen() & 0xFFu);
    if (c == '\n') {
      c = '\v';
    }
  }
  return bytes;
}

// 40 name bytes with no zero among them: 39 N and a Z that must never show.
std::string unterminated(int age) { return std::string(39, 'N') + "Z" + le16(age) + le16(1) + le16(2) + le16(3); }

std::vector<damaged_file> damaged_files() {
  const std::string three = record(people[0]) + record(people[1]) + record(people[2]);
  return {
      {"random bytes, 1,000", random_bytes(1000, 1), 20},
      {"random bytes, 4,799", random_bytes(4799, 2), 99},
      {"three records and a tail of 47 bytes", three + random_bytes(47, 3), 3},
      {"one byte", "\x01", 0},
      {"47 bytes", random_bytes(47, 4), 0},
      {"names with no zero byte", unterminated(1) + record(people[3]) + unterminated(2), 3},
      {"65,535 random bytes", random_bytes(65535, 5), 1365},
      {"65,536 random bytes", random_bytes(65536, 6), 0},
      {"1,366 records (65,568 bytes)", random_bytes(65568, 7), 0},
  };
}

// The rows of the listing: the lines between its heading and the blank line
// written after its key wait.
std::size_t listing_rows(const std::string& out) {
  const std::size_t heading = out.find("NUM   NAME");
  const std::size_t first = out.find('\n', heading);
  const std::size_t end = out.find("\n\n In file ", first);
  if (heading == std::string::npos || first == std::string::npos || end == std::string::npos) {
    return static_cast<std::size_t>(-1);
  }
  std::size_t rows = 0;
  for (std::size_t at = first + 1; at < end; ++at) {
    if (out[at] == '\n') {
      ++rows;
    }
  }
  return rows;
}

TEST(register_faults, damaged_files_are_listed_within_their_records) {
  for (const damaged_file& f : damaged_files()) {
    SCOPED_TRACE(f.what);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), f.bytes);
    // Nothing typed: the listing, the pick and the table of the file as it is.
    const run_result listed = run_in(dir, "");
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_FALSE(sanitizer_report(listed.err)) << listed.err;
    EXPECT_NE(listed.out.find("\n In file " + std::to_string(f.count) + "\n"), std::string::npos);
    EXPECT_EQ(listing_rows(listed.out), static_cast<std::size_t>(f.count));
    EXPECT_EQ(read_file(dir.file("inform.dat")), f.bytes);

    // A whole run: a person appended, picks into the file, every row through
    // the filter.
    for (const std::string pick : {"1", "683", "684", "-1", "0"}) {
      write_file(dir.file("inform.dat"), f.bytes);
      const run_result whole =
          run_in(dir, typed(people[0]) + "n\n" + pick + "\n-32768 -32768 -32768 32767 32767 32767\n");
      EXPECT_EQ(whole.exit_status, 0) << whole.err;
      EXPECT_FALSE(sanitizer_report(whole.err)) << whole.err;
      EXPECT_TRUE(file_holds(read_file(dir.file("inform.dat")), f.bytes, {people[0]}));
    }
  }
}

TEST(register_faults, a_name_with_no_zero_byte_shows_its_first_39_bytes) {
  temporary_directory dir;
  write_file(dir.file("inform.dat"), unterminated(77) + unterminated(78));
  const run_result r = run_in(dir, "");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("1     " + std::string(39, 'N') + " 77     1 2 3 \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1     " + std::string(39, 'N') + " 78     1 2 3 \n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(std::string(39, 'N') + "Z"), std::string::npos) << "a byte past the shown name";
}

// ---- system calls of the data file failed through the fault seam ----

// A run of the test-only build on a data file of `file`, with `plan`; its
// calls are recorded.
struct seam_run {
  run_result result;
  std::vector<test_support::recorded_call> calls;
  std::string file;                                                                    // the data file after the run
  std::unique_ptr<temporary_directory> dir = std::make_unique<temporary_directory>();  // where it ran
};

// `prepare`, when given, makes further files in the run's directory first.
seam_run run_with_plan(const std::string& file, const std::string& input, const std::string& plan,
                       const std::function<void(const temporary_directory&)>& prepare = {}) {
  seam_run run;
  const temporary_directory& dir = *run.dir;
  write_file(dir.file("inform.dat"), file);
  if (prepare) {
    prepare(dir);
  }
  run.result = run_program(
      {.argv = {"/usr/bin/env", std::string(test_support::plan_variable) + "=" + plan,
                std::string(test_support::record_variable) + "=" + dir.file("calls"), FAULT_SEAM_PERSONREG_PATH},
       .input = input_text{input},
       .working_directory = dir.path()});
  run.calls = test_support::read_call_record(dir.file("calls"));
  run.file = read_file(dir.file("inform.dat"));
  return run;
}

// Where a call is in a recorded run: the `occurrence`-th call (from 1) of
// `entry` on the data file, counting from the `open`-th open of it (from
// 1). 0 when there is none.
std::size_t call_number(const std::vector<test_support::recorded_call>& calls, std::size_t open,
                        const std::string& entry, std::size_t occurrence) {
  std::size_t opens = 0;
  int fd = -1;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const test_support::recorded_call& call = calls[k];
    if (call.entry == "open_above_standard") {
      if (call.path == "inform.dat" && ++opens == open) {
        fd = -2;  // its descriptor is that of the next call on one
      }
      continue;
    }
    if (fd == -2 && call.fd >= 3) {
      fd = call.fd;
    }
    if (opens >= open && fd >= 0 && call.entry == entry && call.fd == fd && --occurrence == 0) {
      return k + 1;
    }
  }
  return 0;
}

std::string seam_line(const std::string& what) { return "personreg: " + what + "\n"; }

TEST(register_faults, data_file_failures_the_seam_reaches_are_reported_with_their_reason_and_status) {
  // 4 records; a person typed; the pick asks for record 2.
  const std::string four = existing + test_support::records({people[0], people[1]});
  const std::string input = typed(people[2]) + "n\n2\n-32768 -32768 -32768 32767 32767 32767\n";
  const seam_run clean = run_with_plan(four, input, "");
  ASSERT_EQ(clean.result.exit_status, 0) << clean.result.err;
  const auto at = [&](std::size_t open, const char* entry, std::size_t occurrence) {
    return call_number(clean.calls, open, entry, occurrence);
  };
  const std::string five = four + test_support::records({people[2]});
  const std::string eio = std::strerror(EIO);
  const struct {
    const char* why;
    std::size_t call;
    int error;
    int status;
    std::string err;
  } cases[] = {
      {"the fstat of the append's open: its own reason, once \"not a regular file\"", at(1, "identify_open_file", 1),
       EIO, 1, seam_line("cannot open inform.dat for appending: " + eio)},
      {"the fstat of the listing's open", at(2, "identify_open_file", 1), EIO, 1,
       seam_line("cannot open inform.dat for reading: " + eio)},
      {"the listing's count: its seek to the end", at(2, "lseek", 1), EIO, 2,
       seam_line("cannot read inform.dat: " + eio)},
      {"the listing's read", at(2, "read", 1), EIO, 2, seam_line("cannot read inform.dat: " + eio)},
      {"the count before the pick: once passed off as success, \"In file 0\" and status 0", at(3, "lseek", 1), EIO, 2,
       seam_line("cannot read inform.dat: " + eio)},
      {"the pick's read", at(4, "read", 1), EIO, 2, seam_line("cannot read inform.dat: " + eio)},
      {"the table's read (the pick's block gone with its rewind)", at(4, "read", 2), EIO, 2,
       seam_line("cannot read inform.dat: " + eio)},
      {"the pick's own open: status 2, once unchanged", at(4, "identify_open_file", 1), EIO, 2,
       seam_line("cannot open inform.dat for reading: " + eio)},
      {"the append's open made blocking again", at(1, "make_blocking", 1), EIO, 1,
       seam_line("cannot open inform.dat for appending: " + eio)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.call == 0) {
      ADD_FAILURE() << "no such call in the clean run";
      continue;
    }
    const seam_run r = run_with_plan(four, input, test_support::fail_call(c.call, c.error));
    EXPECT_EQ(r.result.signal, 0);
    EXPECT_EQ(r.result.exit_status, c.status);
    EXPECT_EQ(r.result.err, c.err);
    const bool append_refused = c.call == at(1, "identify_open_file", 1) || c.call == at(1, "make_blocking", 1);
    EXPECT_EQ(r.file, append_refused ? four : five);
  }
}

// Status 1 takes precedence in the register (its manual page): a refusal
// that comes first keeps its 1 over a failure of the system after it, as a
// failure that comes first gives way to a later refusal.
TEST(register_faults, a_refusal_then_a_failure_ends_with_status_1) {
  const std::string two = test_support::records({people[0], people[1]});
  // One person saved, then the input ends inside the next one (after its
  // name): the refusal; then the listing's read fails: the failure.
  const std::string input = typed(people[2]) + "y\nHalf a person\n";
  const seam_run clean = run_with_plan(two, input, "");
  ASSERT_EQ(clean.result.exit_status, 1) << clean.result.err;
  ASSERT_NE(clean.result.err, "");
  const std::size_t listing_read = call_number(clean.calls, 2, "read", 1);
  ASSERT_NE(listing_read, 0u);
  const seam_run r = run_with_plan(two, input, test_support::fail_call(listing_read, EIO));
  EXPECT_EQ(r.result.signal, 0);
  EXPECT_EQ(r.result.exit_status, 1);
  EXPECT_EQ(r.result.err, clean.result.err + seam_line(std::string("cannot read inform.dat: ") + std::strerror(EIO)));
  EXPECT_EQ(r.file, two + test_support::records({people[2]}));
}

TEST(register_faults, a_short_write_is_cut_back_and_tried_once_more_for_the_kernels_reason) {
  // A short write was reported as EFBIG at a size limit and ENOSPC
  // otherwise: a quota was misnamed, and a second try that would have gone
  // in whole was never made.
  const std::string two = test_support::records({people[0], people[1]});
  const std::string input = typed(people[2]) + "n\n1\n-32768 -32768 -32768 32767 32767 32767\n";
  const seam_run clean = run_with_plan(two, input, "");
  const std::size_t write = call_number(clean.calls, 1, "write", 1);
  ASSERT_NE(write, 0u);
  // The calls after a short write: the position, the length, the cut, the
  // second write.
  const seam_run shortened = run_with_plan(two, input, test_support::shorten_call(write, 20));
  const std::size_t cut = call_number(shortened.calls, 1, "ftruncate", 1);
  const std::size_t second = call_number(shortened.calls, 1, "write", 2);
  EXPECT_NE(cut, 0u) << "no cut after the short write";
  EXPECT_NE(second, 0u) << "no second try after the cut";
  const std::string three = two + test_support::records({people[2]});
  const std::string short_step = test_support::shorten_call(write, 20) + " ";
  // Another writer that takes no lock appends a record right after the
  // piece, before the piece's end is looked at (the seek after the write).
  const std::string other = test_support::records({people[3]});
  const std::string other_after_piece = test_support::append_before_call(write + 1, "other", "inform.dat");
  const struct {
    const char* why;
    std::string plan;
    int status;
    std::string err;
    std::string file;
  } cases[] = {
      {"the second try goes in whole: the person is saved", short_step, 0, "", three},
      {"the second try gives EDQUOT: named as a quota", short_step + test_support::fail_call(second, EDQUOT), 2,
       seam_line(std::string("the person was not saved in the data file: ") + std::strerror(EDQUOT)), two},
      {"the second try is short too: the piece cut again, the reason the device's",
       short_step + test_support::shorten_call(second, 7), 2,
       seam_line(std::string("the person was not saved in the data file: ") + std::strerror(ENOSPC)), two},
      {"the cut interrupted by a signal is made again", short_step + test_support::fail_call(cut, EINTR), 0, "", three},
      {"the cut refused: the piece stays, no second try", short_step + test_support::fail_call(cut, EPERM), 2,
       seam_line(std::string("the person was not saved in the data file: ") + std::strerror(ENOSPC) +
                 " (part of the record is left in the file)"),
       two + test_support::records({people[2]}).substr(0, 20)},
      {"another writer's bytes follow the piece: neither is cut, no second try", short_step + other_after_piece, 2,
       seam_line(std::string("the person was not saved in the data file: ") + std::strerror(ENOSPC) +
                 " (part of the record is left in the file)"),
       two + test_support::records({people[2]}).substr(0, 20) + other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const seam_run r = run_with_plan(two, input, c.plan,
                                     [&](const temporary_directory& dir) { write_file(dir.file("other"), other); });
    EXPECT_EQ(r.result.signal, 0);
    EXPECT_EQ(r.result.exit_status, c.status);
    EXPECT_EQ(r.result.err, c.err);
    EXPECT_EQ(r.file, c.file);
  }
}

// The `occurrence`-th call (from 1) of `entry` on the path `path`, or 0.
std::size_t call_on_path(const std::vector<test_support::recorded_call>& calls, const std::string& entry,
                         const std::string& path, std::size_t occurrence) {
  for (std::size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].entry == entry && calls[k].path == path && --occurrence == 0) {
      return k + 1;
    }
  }
  return 0;
}

TEST(register_faults, one_append_follows_at_most_8_replacements_of_the_name) {
  // A file renamed over inform.dat right after each check of the name: the
  // append follows the name 8 times, then writes where the name last led,
  // so that a name replaced without end cannot hold it.
  const std::string input = typed(people[0]) + "n\n1\n-32768 -32768 -32768 32767 32767 32767\n";
  const auto prepare = [](const temporary_directory& dir) {
    for (int k = 0; k <= 8; ++k) {
      const std::string name = dir.file("new" + std::to_string(k));
      write_file(name, "");
      ASSERT_EQ(::link(name.c_str(), dir.file("kept" + std::to_string(k)).c_str()), 0);
    }
  };
  std::string plan;
  for (int replaced = 1; replaced <= 9; ++replaced) {
    SCOPED_TRACE(std::to_string(replaced) + " replacements");
    const seam_run before = run_with_plan("", input, plan, prepare);
    // The first check of the name is the one against standard output; then
    // one at each pass of the append.
    const std::size_t check =
        call_on_path(before.calls, "identify_path", "inform.dat", static_cast<std::size_t>(replaced) + 1);
    ASSERT_NE(check, 0u) << "the append checked the name only " << replaced - 1 << " times";
    plan += test_support::rename_before_call(check, "new" + std::to_string(replaced - 1), "inform.dat") + " ";
    const seam_run r = run_with_plan("", input, plan, prepare);
    EXPECT_EQ(r.result.exit_status, 0) << r.result.err;
    EXPECT_EQ(r.result.err, "");
    // Up to 8 the person goes to the last file put at the name; the 9th is
    // not followed.
    const int written = replaced <= 8 ? replaced - 1 : 7;
    for (int k = 0; k <= 8; ++k) {
      EXPECT_EQ(read_file(r.dir->file("kept" + std::to_string(k))),
                k == written ? test_support::records({people[0]}) : "")
          << "the file put at the name " << k + 1 << (k + 1 == 1 ? "st" : "th");
    }
    EXPECT_EQ(r.file, replaced <= 8 ? test_support::records({people[0]}) : "");
  }
}

}  // namespace
