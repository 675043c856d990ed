// Both programs in a hostile environment: a file-size limit, standard output
// that cannot be written (a full device, a pipe whose reader is gone, a file
// past a size limit), a data file that cannot be opened, many appenders
// racing at a size limit. Every program is started with the signal
// dispositions a login shell leaves (SIGXFSZ and SIGPIPE at their defaults),
// unless a case ignores one on purpose. Each case checks the exit status,
// the line on standard error, standard output where the dialogue still
// reaches it, and the data file.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/register_records.hpp"
#include "tests/support/register_transcript.hpp"
#include "tests/support/spawn.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using test_support::entry;
using test_support::file_exists;
using test_support::file_holds;
using test_support::read_file;
using test_support::fixed_limit;
using test_support::input_text;
using test_support::launch_options;
using test_support::records;
using test_support::run_program;
using test_support::run_result;
using test_support::temporary_directory;
using test_support::write_file;
using namespace test_support::register_transcript;

const entry ann{"Ann Lee", 30, 1, 2, 1990};
const entry bob{"Bob", 41, 15, 6, 1985};
const entry cid{"Cid", 25, 31, 12, 1995};

const std::string three_records = records({ann, bob, cid});

std::string program_line(const char* program, const std::string& what) {
  return std::string(program) + ": " + what + "\n";
}

std::string not_saved(int reason) {
  return program_line("personreg", std::string("the person was not saved in the data file: ") + std::strerror(reason));
}

const std::string cannot_write_output = std::string("cannot write standard output: ") + std::strerror(ENOSPC);

// ---- a file-size limit ----

// Two records already in the file, 96 bytes, and the persons typed after
// them.
const std::vector<entry>& existing = test_support::stored_persons;
const long long length = 96;
const std::vector<entry>& people = test_support::typed_persons;

// personreg in `dir` on `input`, with the size of the files it writes
// limited to `limit` bytes.
run_result run_register_limited(const temporary_directory& dir, const std::string& input, long long limit) {
  return run_program({.argv = {PERSONREG_PATH},
                      .input = input_text{input},
                      .working_directory = dir.path(),
                      .limits = {fixed_limit(RLIMIT_FSIZE, static_cast<rlim_t>(limit))}});
}

struct size_limit_case {
  const char* why;
  long long limit;
  std::size_t typed;  // the first persons typed, the last answering n
  std::size_t saved;  // of them, the first that reach the file
};

TEST(hostile_environment, a_file_size_limit_is_reported_and_the_run_goes_on) {
  // The program starts with SIGXFSZ at its default action, as a shell leaves
  // it: unless the program ignores it, the first append past the limit ends
  // the program there, with no report and no listing. A write the limit cuts
  // is taken back: no piece of a record stays.
  const size_limit_case cases[] = {
      {"the limit at the file's length: the first append fails at once with EFBIG", length, 2, 0},
      {"the limit below the file's length: every append fails with EFBIG", length - 44, 2, 0},
      {"the limit just below the file's length", length - 46, 2, 0},
      {"no file may grow at all", 0, 2, 0},
      {"the first person fits, the second is cut after 20 bytes and taken back", length + 48 + 20, 2, 1},
      {"a limit with room for both", length + 96, 2, 2},
      {"the first fits, the second meets the limit at its start, the third finds the stream bad", length + 48, 3,
       1},
      {"the second is cut after 6 bytes, the third finds the stream bad", length + 54, 3, 1},
      {"the second is cut after 47 bytes, the third finds the stream bad", length + 95, 3, 1},
  };
  for (const size_limit_case& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), records(existing));
    std::string input;
    for (std::size_t k = 0; k < c.typed; ++k) {
      input += typed_input(people[k], k + 1 < c.typed ? "y\n" : "n\n");
    }
    const run_result r = run_register_limited(dir, input + "1\n" + everybody, c.limit);

    const std::vector<entry> saved(people.begin(), people.begin() + static_cast<std::ptrdiff_t>(c.saved));
    std::vector<entry> file = existing;
    file.insert(file.end(), saved.begin(), saved.end());
    EXPECT_EQ(r.signal, 0) << "a size limit must not end the program";
    EXPECT_EQ(r.exit_status, 0);
    std::string want_err;
    for (std::size_t k = c.saved; k < c.typed; ++k) {
      want_err += not_saved(EFBIG);
    }
    EXPECT_EQ(r.err, want_err) << "each person lost is reported once";
    EXPECT_EQ(r.out, typed(static_cast<int>(c.typed)) + listing(file) + pick(file.size(), row(existing.front())) +
                         table(file) + range_prompts + rows(file))
        << "the listing counts the whole records";
    EXPECT_TRUE(file_holds(read_file(dir.file("inform.dat")), records(existing), saved));
  }
}

// ---- standard output that cannot be written ----

// Standard output that cannot be written, as the program is given it.
enum class dead_output { full_device, pipe_without_reader };

struct output_case {
  const char* why;
  dead_output output;
  bool sigpipe_ignored;  // by the caller, on purpose
  int status;            // the exit status, or -1 when a signal ends the program
  int signal;            // the signal that ends it, or 0
  int reason;            // the reason on the one line of standard error, or 0 for no line
  bool person_saved;     // the person typed reaches the data file
};

TEST(hostile_environment, standard_output_that_cannot_be_written_gives_status_2_and_one_line) {
  const output_case cases[] = {
      {"a full device", dead_output::full_device, false, 2, 0, ENOSPC, true},
      {"a pipe with no reader, SIGPIPE ignored by the caller", dead_output::pipe_without_reader, true, 2, 0, EPIPE,
       true},
      {"a pipe with no reader, SIGPIPE at its default: the program ends as every filter does",
       dead_output::pipe_without_reader, false, -1, SIGPIPE, 0, false},
  };
  for (const output_case& c : cases) {
    for (const char* program : {"complexcalc", "personreg"}) {
      SCOPED_TRACE(std::string(c.why) + ", " + program);
      const bool is_register = std::string(program) == "personreg";
      temporary_directory dir;
      write_file(dir.file("inform.dat"), "");
      test_support::unique_fd output;
      if (c.output == dead_output::full_device) {
        output = test_support::open_file("/dev/full", O_WRONLY);
      } else {
        test_support::pipe_ends pipe = test_support::make_pipe();
        pipe.read.reset();  // the reader is gone before the program starts
        output = std::move(pipe.write);
      }
      const std::string input = is_register ? typed_input(ann, "n\n") + "1\n" + everybody
                                            : "1 2 3 4 1.5 2.5 3.5 4.5 5 6 7 8\n3\n";
      launch_options options{.argv = {is_register ? PERSONREG_PATH : COMPLEXCALC_PATH},
                             .input = input_text{input},
                             .output_descriptor = output.get(),
                             .working_directory = dir.path()};
      if (c.sigpipe_ignored) {
        options.ignored_signals = {SIGPIPE};
      }
      const run_result r = run_program(options);
      EXPECT_EQ(r.exit_status, c.status) << r.err;
      EXPECT_EQ(r.signal, c.signal);
      if (c.reason != 0) {
        EXPECT_EQ(r.err, program_line(program, std::string("cannot write standard output: ") + std::strerror(c.reason)))
            << "one line, however many writes failed";
      } else {
        EXPECT_EQ(r.err, "");
      }
      if (is_register) {
        EXPECT_EQ(read_file(dir.file("inform.dat")), c.person_saved ? records({ann}) : "")
            << "what was typed is not lost because nobody sees the dialogue";
      }
    }
  }
}

TEST(hostile_environment, the_calculator_writing_a_file_past_a_size_limit_reports_it) {
  temporary_directory dir;
  const test_support::unique_fd output =
      test_support::open_file(dir.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const run_result r = run_program({.argv = {COMPLEXCALC_PATH},
                                    .input = input_text{"1 2 3 4 1.5 2.5 3.5 4.5 5 6 7 8\n3\n"},
                                    .output_descriptor = output.get(),
                                    .working_directory = dir.path(),
                                    // the first block of output is larger
                                    .limits = {fixed_limit(RLIMIT_FSIZE, 100)}});
  EXPECT_EQ(r.signal, 0) << "SIGXFSZ must not end the program";
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, program_line("complexcalc", std::string("cannot write standard output: ") + std::strerror(EFBIG)));
}

TEST(hostile_environment, an_open_failure_keeps_status_1_over_a_failed_output) {
  temporary_directory dir;  // no inform.dat
  const test_support::unique_fd full = test_support::open_file("/dev/full", O_WRONLY);
  const run_result r = run_program({.argv = {PERSONREG_PATH},
                                    .input = input_text{typed_input(ann, "n\n")},
                                    .output_descriptor = full.get(),
                                    .working_directory = dir.path()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, program_line("personreg", cannot_write_output) +
                       program_line("personreg",
                                    "cannot open inform.dat for appending: No such file or directory (an empty "
                                    "register is made with: touch inform.dat)"));
}

// ---- a data file that cannot be opened ----

struct open_case {
  const char* why;
  void (*prepare)(const temporary_directory& dir);
  int reason;
  bool as_other_user;  // run as an unprivileged user, for whom permissions hold
};

// The directory a data file was put aside for is left as it was.
void expect_an_empty_directory(const std::string& path) {
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(std::filesystem::is_empty(path));
}

TEST(hostile_environment, a_data_file_that_cannot_be_opened_names_the_file_and_the_reason) {
  const open_case cases[] = {
      {"no inform.dat: the newcomer is told how to make one", [](const temporary_directory&) {}, ENOENT, false},
      {"inform.dat is a directory",
       [](const temporary_directory& dir) { std::filesystem::create_directory(dir.file("inform.dat")); }, EISDIR,
       false},
      {"inform.dat is a link to nothing: nothing is created at its end",
       [](const temporary_directory& dir) {
         std::filesystem::create_symlink(dir.file("nowhere.dat"), dir.file("inform.dat"));
       },
       ENOENT, false},
      {"inform.dat is read-only",
       [](const temporary_directory& dir) {
         write_file(dir.file("inform.dat"), three_records);
         ::chmod(dir.file("inform.dat").c_str(), 0444);
       },
       EACCES, true},
  };
  // A row that needs another user, where root cannot switch to one: its
  // permissions would not hold, so it is skipped, after the others ran.
  std::string skipped_row;
  for (const open_case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.as_other_user && ::geteuid() == 0 && !test_support::why_no_other_user().empty()) {
      skipped_row = c.why;
      continue;
    }
    temporary_directory dir;
    c.prepare(dir);
    if (c.as_other_user && ::geteuid() == 0) {
      // Permissions do not hold for root: the program runs as nobody, who
      // must be able to enter the directory.
      ::chmod(dir.path().c_str(), 0755);
    }
    const run_result r = run_program({.argv = {PERSONREG_PATH},
                                      .input = input_text{typed_input(ann, "n\n")},
                                      .working_directory = dir.path(),
                                      .as_nobody = c.as_other_user});
    EXPECT_EQ(r.out, "Opening file ERROR!!!!!");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
    std::string want = std::string("cannot open inform.dat for appending: ") + std::strerror(c.reason);
    if (c.reason == ENOENT) {
      want += " (an empty register is made with: touch inform.dat)";
    }
    EXPECT_EQ(r.err, program_line("personreg", want));
    EXPECT_FALSE(file_exists(dir.file("nowhere.dat")));
    if (c.reason == EACCES) {
      EXPECT_EQ(read_file(dir.file("inform.dat")), three_records);
    }
    if (c.reason == EISDIR) {
      expect_an_empty_directory(dir.file("inform.dat"));
    }
  }
  if (!skipped_row.empty()) {
    GTEST_SKIP() << "the row \"" << skipped_row << "\": " << test_support::why_no_other_user();
  }
}

// ---- many appenders at a size limit ----

TEST(hostile_environment, appenders_racing_at_a_size_limit_lose_only_what_they_report) {
  constexpr int appenders = 12;
  constexpr int persons_each = 4;
  // Room for 20 records: half the appenders meet the limit at a record's
  // end (their write fails with EFBIG), the others with room for a piece
  // (their write is cut short, and the piece taken back).
  constexpr long long limits[] = {48 * 20, 48 * 20 + 17};
  temporary_directory dir;
  write_file(dir.file("inform.dat"), "");

  const auto person_of = [](int appender, int k) {
    return entry{"appender " + std::to_string(appender) + " person " + std::to_string(k), appender, k, 1, 2000};
  };
  std::vector<run_result> results(appenders);
  std::vector<std::thread> threads;
  for (int a = 0; a < appenders; ++a) {
    threads.emplace_back([&, a] {
      std::string input;
      for (int k = 0; k < persons_each; ++k) {
        input += typed_input(person_of(a, k), k + 1 < persons_each ? "y\n" : "n\n");
      }
      results[static_cast<std::size_t>(a)] = run_register_limited(dir, input + "1\n" + everybody, limits[a % 2]);
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }

  int reported_lost = 0;
  for (const run_result& r : results) {
    EXPECT_EQ(r.signal, 0) << "nobody is killed by the limit";
    EXPECT_EQ(r.exit_status, 0) << r.err;
    for (std::size_t at = r.err.find(not_saved(EFBIG)); at != std::string::npos;
         at = r.err.find(not_saved(EFBIG), at + 1)) {
      ++reported_lost;
    }
  }
  const std::string file = read_file(dir.file("inform.dat"));
  ASSERT_EQ(file.size() % 48, 0u) << "no piece of a record is left";
  const std::size_t in_file = file.size() / 48;
  EXPECT_EQ(static_cast<int>(in_file), appenders * persons_each - reported_lost)
      << "every person not reported lost is in the file";
  std::vector<bool> seen(appenders * persons_each, false);
  for (std::size_t k = 0; k < in_file; ++k) {
    const std::string got = file.substr(48 * k, 48);
    bool known = false;
    for (int a = 0; a < appenders && !known; ++a) {
      for (int p = 0; p < persons_each && !known; ++p) {
        // What a reader relies on: the name up to its zero byte, the numbers.
        const entry typed_person = person_of(a, p);
        if (got.compare(0, typed_person.name.size() + 1, typed_person.name + '\0') == 0 &&
            got.substr(40) == records({typed_person}).substr(40)) {
          const std::size_t index = static_cast<std::size_t>(a * persons_each + p);
          EXPECT_FALSE(seen[index]) << "record " << k + 1 << " is in the file twice";
          seen[index] = true;
          known = true;
        }
      }
    }
    EXPECT_TRUE(known) << "record " << k + 1 << " is whole and one of the typed persons";
  }
}

}  // namespace
