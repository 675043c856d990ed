// Both programs in a hostile environment: a file-size limit, standard output
// that cannot be written (a full device, a pipe whose reader is gone, a file
// past a size limit), a data file that cannot be opened, many appenders
// racing at a size limit; closed standard descriptors, a data file that is
// no regular file or that is replaced or removed between two persons, a lock
// held by another process, a file-size limit raised again, standard input
// that cannot be read or is non-blocking, an input that ends inside a
// person, answers that are no numbers, a name longer than its field, and a
// working directory that is gone. Every program is started with the signal
// dispositions a login shell leaves (SIGXFSZ and SIGPIPE at their defaults),
// unless a case ignores one on purpose. Each case checks the exit status,
// the line on standard error, standard output where the dialogue still
// reaches it, and the data file.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/pseudo_terminal.hpp"
#include "tests/support/register_records.hpp"
#include "tests/support/register_transcript.hpp"
#include "tests/support/run_conditions.hpp"
#include "tests/support/spawn.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using test_support::entry;
using test_support::file_exists;
using test_support::file_holds;
using test_support::fixed_limit;
using test_support::input_descriptor;
using test_support::input_pipe;
using test_support::input_text;
using test_support::launch_options;
using test_support::milliseconds;
using test_support::read_file;
using test_support::records;
using test_support::run_program;
using test_support::run_result;
using test_support::spawn;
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
      {"the first fits, the second meets the limit at its start, the third too", length + 48, 3, 1},
      {"the second is cut after 6 bytes, the third is tried on its own and meets the limit", length + 54, 3, 1},
      {"the second is cut after 47 bytes, the third is tried on its own and meets the limit", length + 95, 3, 1},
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
    EXPECT_EQ(r.exit_status, c.saved < c.typed ? 2 : 0) << "a person lost ends the run with status 2";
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
      const std::string input =
          is_register ? typed_input(ann, "n\n") + "1\n" + everybody : "1 2 3 4 1.5 2.5 3.5 4.5 5 6 7 8\n3\n";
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
                                    "register is made with: touch inform.dat, or personreg-file create)"));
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
      want += " (an empty register is made with: touch inform.dat, or personreg-file create)";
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
    int lost_here = 0;
    for (std::size_t at = r.err.find(not_saved(EFBIG)); at != std::string::npos;
         at = r.err.find(not_saved(EFBIG), at + 1)) {
      ++lost_here;
    }
    EXPECT_EQ(r.exit_status, lost_here > 0 ? 2 : 0) << r.err;
    reported_lost += lost_here;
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

// ---- closed standard descriptors ----

// A program started by a shell with one of its standard descriptors closed:
// `sh -c 'exec "$0" 1>&-' program`.
launch_options with_closed(const char* program, const char* redirection, const temporary_directory& dir,
                           const std::string& input) {
  return {.argv = {"/bin/sh", "-c", std::string("exec \"$0\" ") + redirection, program},
          .input = input_text{input},
          .working_directory = dir.path()};
}

struct closed_case {
  const char* why;
  const char* program;
  const char* redirection;
  rlim_t size_limit;  // of the files the program writes, or 0 for none
  int status;
  std::string err;          // standard error, whole
  bool out_is_end;          // standard output is that of a run whose input is empty
  std::vector<entry> file;  // the records of the data file after the run
};

TEST(hostile_environment, a_closed_standard_descriptor_never_takes_the_data_file) {
  const std::string input = typed_input(ann, "y\n") + typed_input(bob, "n\n") + "1\n" + everybody;
  const closed_case cases[] = {
      {"standard output closed: the dialogue once went into inform.dat, 87 bytes before the record",
       PERSONREG_PATH,
       "1>&-",
       0,
       2,
       program_line("personreg", std::string("cannot write standard output: ") + std::strerror(EBADF)),
       false,
       {ann, bob}},
      {"standard error closed under a size limit: the report once went into inform.dat, a torn tail, status 0",
       PERSONREG_PATH,
       "2>&-",
       48,
       2,
       "",
       false,
       {ann}},
      {"standard input closed: a read error, not an empty input",
       PERSONREG_PATH,
       "0<&-",
       0,
       2,
       program_line("personreg", std::string("cannot read standard input: ") + std::strerror(EBADF)),
       true,
       {}},
      {"the calculator's standard input closed",
       COMPLEXCALC_PATH,
       "0<&-",
       0,
       2,
       program_line("complexcalc", std::string("cannot read standard input: ") + std::strerror(EBADF)),
       true,
       {}},
      {"the calculator's standard output closed",
       COMPLEXCALC_PATH,
       "1>&-",
       0,
       2,
       program_line("complexcalc", std::string("cannot write standard output: ") + std::strerror(EBADF)),
       false,
       {}},
  };
  for (const closed_case& c : cases) {
    SCOPED_TRACE(c.why);
    if (test_support::runs_under_emulator && std::string(c.redirection) == "0<&-") {
      // The emulator opens files of its own on the lowest free descriptor
      // before the program starts: under it a closed standard input is
      // never closed for the program. The other rows hold everywhere.
      continue;
    }
    temporary_directory dir;
    write_file(dir.file("inform.dat"), "");
    const bool is_register = std::string(c.program) == PERSONREG_PATH;
    launch_options options =
        with_closed(c.program, c.redirection, dir, is_register ? input : "1 2 3 4 1.5 2.5 3.5 4.5 5 6 7 8\n3\n");
    if (c.size_limit != 0) {
      options.limits = {fixed_limit(RLIMIT_FSIZE, c.size_limit)};
    }
    const run_result r = run_program(options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.out_is_end) {
      write_file(dir.file("inform.dat"), "");
      const run_result end =
          run_program({.argv = {c.program}, .input = input_text{""}, .working_directory = dir.path()});
      EXPECT_EQ(r.out, end.out) << "a read error ends the dialogue as the end of input does";
    } else if (std::string(c.redirection) == "2>&-") {
      EXPECT_EQ(r.out, typed(2) + listing({ann}) + pick(1, row(ann)) + table({ann}) + range_prompts + rows({ann}));
    } else {
      EXPECT_EQ(r.out, "");
    }
    if (is_register) {
      EXPECT_TRUE(file_holds(read_file(dir.file("inform.dat")), "", c.file))
          << "the data file holds records and nothing else";
    }
  }
}

// ---- a data file that is no regular file ----

TEST(hostile_environment, a_data_file_that_is_no_regular_file_is_refused_at_the_open) {
  const struct {
    const char* why;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"a FIFO: the open once blocked for ever",
       [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a link to /dev/null: persons were saved into nothing, status 0",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }},
      {"a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
      {"a socket",
       [](const std::string& path) {
         const test_support::unique_fd sock(::socket(AF_UNIX, SOCK_STREAM, 0));
         struct sockaddr_un address {};
         address.sun_family = AF_UNIX;
         ASSERT_LT(path.size(), sizeof address.sun_path);
         std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
         ASSERT_EQ(::bind(sock.get(), reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    c.make(dir.file("inform.dat"));
    const run_result r = run_program({.argv = {PERSONREG_PATH},
                                      .input = input_text{typed_input(ann, "n\n") + "1\n" + everybody},
                                      .working_directory = dir.path(),
                                      .time_limit = milliseconds(5000)});
    EXPECT_FALSE(r.timed_out) << "the open must not block";
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "Opening file ERROR!!!!!");
    EXPECT_EQ(r.err, program_line("personreg", "cannot open inform.dat for appending: not a regular file"));
  }
}

// ---- a dialogue driven step by step ----

// Waits until the program's standard output holds `text` `count` times, or
// its standard error holds `text` when `in_errors`.
bool wait_for(test_support::process& run, const std::string& text, std::size_t count = 1, bool in_errors = false) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::string& seen = in_errors ? run.errors() : run.output();
    std::size_t found = 0;
    for (std::size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1)) {
      ++found;
    }
    if (found >= count) {
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline || !run.pump(milliseconds(50))) {
      return false;
    }
  }
}

// What happens to inform.dat between the first person and the second.
enum class between { replaced, removed, limit_raised };

struct between_case {
  const char* why;
  between change;
  std::size_t typed;  // persons typed: 2, or 3 with a second person lost first
  int status;
  std::string err;
  std::vector<entry> listed;    // what the listing shows: the file at the name
  std::vector<entry> old_file;  // what the file first opened holds at the end
};

TEST(hostile_environment, each_person_goes_to_the_file_at_the_name_when_it_is_written) {
  const between_case cases[] = {
      {"a new file renamed over inform.dat between the two persons (as an editor saves)",
       between::replaced,
       2,
       0,
       "",
       {bob, ann},
       {ann}},
      {"inform.dat removed between the two persons: the second is reported lost, nothing is created, and the "
       "listing's open fails (status 1)",
       between::removed,
       2,
       1,
       program_line("personreg", std::string("the person was not saved in the data file: ") + std::strerror(ENOENT) +
                                     " (inform.dat was removed or renamed; it is not made again)") +
           program_line("personreg",
                        std::string("cannot open inform.dat for reading: ") + std::strerror(ENOENT) +
                            " (an empty register is made with: touch inform.dat, or personreg-file create)"),
       {},
       {ann}},
      {"a size limit refuses the second person and is raised: the third is written, status 2",
       between::limit_raised,
       3,
       2,
       not_saved(EFBIG),
       {ann, cid},
       {ann, cid}},
  };
  for (const between_case& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    const std::string path = dir.file("inform.dat");
    write_file(path, "");
    // A second name for the file first opened, to read it once it is unlinked.
    ASSERT_EQ(::link(path.c_str(), dir.file("first.dat").c_str()), 0);
    launch_options options{.argv = {PERSONREG_PATH}, .input = input_pipe{}, .working_directory = dir.path()};
    if (c.change == between::limit_raised) {
      options.limits = {{RLIMIT_FSIZE, 48}};  // the hard limit stays, to raise the soft one
    }
    test_support::process run = spawn(options);
    ASSERT_TRUE(run.write_input(typed_input(ann, "y\n")));
    ASSERT_TRUE(wait_for(run, "Input FIO: ", 2)) << run.output();
    if (c.change == between::limit_raised) {
      ASSERT_TRUE(run.write_input(typed_input(bob, "y\n")));
      ASSERT_TRUE(wait_for(run, "Input FIO: ", 3)) << run.output();
      const struct rlimit raised { RLIM_INFINITY, RLIM_INFINITY };
      ASSERT_EQ(::prlimit(run.pid(), RLIMIT_FSIZE, &raised, nullptr), 0) << std::strerror(errno);
    } else if (c.change == between::replaced) {
      write_file(dir.file("new.dat"), records({bob}));
      ASSERT_EQ(::rename(dir.file("new.dat").c_str(), path.c_str()), 0);
    } else {
      ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    const entry& last = c.typed == 3 ? cid : ann;
    ASSERT_TRUE(run.write_input(typed_input(last, "n\n") + "1\n" + everybody));
    run.close_input();
    const run_result r = run.run_to_end();
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(file_holds(read_file(dir.file("first.dat")), "", c.old_file));
    if (c.change == between::removed) {
      EXPECT_FALSE(file_exists(path)) << "the data file is never created";
      EXPECT_EQ(r.out, typed(2) + "ERROR in file!!!!!");
    } else {
      EXPECT_TRUE(file_holds(read_file(path), "", c.listed));
      EXPECT_EQ(r.out, typed(static_cast<int>(c.typed)) + listing(c.listed) + pick(c.listed.size(), row(c.listed[0])) +
                           table(c.listed) + range_prompts + rows(c.listed));
    }
  }
}

// ---- a lock held by another process ----

TEST(hostile_environment, a_lock_held_by_another_process_is_announced_and_waited_for) {
  const std::string waiting = program_line("personreg", "waiting for inform.dat, locked by another process");
  const struct {
    const char* why;
    short type;        // the other process's lock
    off_t start;       // from this byte to the end of the file
    bool interrupted;  // Ctrl-C during the wait
  } cases[] = {
      {"a write lock: the wait is announced, the person appended when the lock goes", F_WRLCK, 0, false},
      {"a read lock holds the append as well", F_RDLCK, 0, false},
      {"a lock of the records after the first alone holds the append as well", F_WRLCK, 48, false},
      {"Ctrl-C during the wait loses nothing that was saved", F_WRLCK, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    const std::string path = dir.file("inform.dat");
    write_file(path, "");
    test_support::process run =
        spawn({.argv = {PERSONREG_PATH}, .input = input_pipe{}, .working_directory = dir.path()});
    ASSERT_TRUE(run.write_input(typed_input(ann, "y\n")));
    ASSERT_TRUE(wait_for(run, "Input FIO: ", 2)) << run.output();
    // The other process: this test, with a lock of its own open file.
    test_support::unique_fd other = test_support::open_file(path.c_str(), c.type == F_WRLCK ? O_WRONLY : O_RDONLY);
    struct flock whole {};
    whole.l_type = c.type;
    whole.l_whence = SEEK_SET;
    whole.l_start = c.start;
    ASSERT_EQ(::fcntl(other.get(), F_OFD_SETLK, &whole), 0);
    const auto locked_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.write_input(typed_input(bob, "n\n")));
    if (!wait_for(run, waiting, 1, true)) {
      ADD_FAILURE() << "the wait was not announced: " << run.errors();
      run.kill();
      continue;  // the next row all the same
    }
    EXPECT_GE(std::chrono::steady_clock::now() - locked_at, milliseconds(900)) << "announced after about a second";
    EXPECT_EQ(read_file(path), records({ann})) << "nothing is written while the lock is held";
    if (c.interrupted) {
      run.send_signal(SIGINT);
      const run_result r = run.wait_or_kill(milliseconds(10'000));
      EXPECT_EQ(r.signal, SIGINT);
      EXPECT_EQ(read_file(path), records({ann}));
      continue;
    }
    other.reset();  // the lock goes with the descriptor
    ASSERT_TRUE(run.write_input("1\n" + everybody));
    run.close_input();
    const run_result r = run.run_to_end();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, waiting) << "one line, when the wait begins";
    EXPECT_TRUE(file_holds(read_file(path), "", {ann, bob}));
    EXPECT_EQ(r.out, typed(2) + listing({ann, bob}) + pick(2, row(ann)) + table({ann, bob}) + range_prompts +
                         rows({ann, bob}));
  }
}

// ---- standard input that cannot be read ----

TEST(hostile_environment, a_standard_input_that_cannot_be_read_is_an_error_not_an_end) {
  const struct {
    const char* why;
    std::function<test_support::unique_fd(const temporary_directory&)> make;
    int reason;
  } cases[] = {
      {"a directory",
       [](const temporary_directory& dir) { return test_support::open_file(dir.path().c_str(), O_RDONLY); }, EISDIR},
      {"a descriptor open for writing only",
       [](const temporary_directory&) { return test_support::open_file("/dev/null", O_WRONLY); }, EBADF},
      {"a read error: the controlling side of a pseudo-terminal whose terminal side was closed",
       [](const temporary_directory&) {
         test_support::unique_fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
         if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
           ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
           return master;
         }
         // Opened and closed again: a read of the master then gives EIO.
         test_support::open_file(::ptsname(master.get()), O_RDWR | O_NOCTTY);
         return master;
       },
       EIO},
  };
  for (const auto& c : cases) {
    // The read error's row needs a pseudo-terminal; where the machine gives
    // none, the other rows still run.
    if (c.reason == EIO && !test_support::why_no_pseudo_terminal().empty()) {
      std::cout << "[  NOTE    ] left out: " << c.why << ": " << test_support::why_no_pseudo_terminal() << "\n";
      continue;
    }
    for (const char* program : {PERSONREG_PATH, COMPLEXCALC_PATH}) {
      const bool is_register = std::string(program) == PERSONREG_PATH;
      const char* name = is_register ? "personreg" : "complexcalc";
      SCOPED_TRACE(std::string(c.why) + ", " + name);
      temporary_directory dir;
      write_file(dir.file("inform.dat"), three_records);
      const test_support::unique_fd input = c.make(dir);
      const run_result r =
          run_program({.argv = {program}, .input = input_descriptor{input.get()}, .working_directory = dir.path()});
      const run_result end = run_program({.argv = {program}, .input = input_text{""}, .working_directory = dir.path()});
      EXPECT_EQ(r.exit_status, 2) << "2 even where the end of input gives " << end.exit_status;
      EXPECT_EQ(r.err, program_line(name, std::string("cannot read standard input: ") + std::strerror(c.reason)))
          << "no line saying that the input ended";
      EXPECT_EQ(r.out, end.out) << "the dialogue goes on as at the end of input";
      EXPECT_EQ(read_file(dir.file("inform.dat")), three_records);
    }
  }
}

TEST(hostile_environment, a_non_blocking_input_whose_answers_come_late_is_waited_for) {
  for (const char* program : {PERSONREG_PATH, COMPLEXCALC_PATH}) {
    const bool is_register = std::string(program) == PERSONREG_PATH;
    SCOPED_TRACE(program);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), "");
    test_support::pipe_ends pipe = test_support::make_pipe();
    test_support::set_nonblocking(pipe.read);  // the program's end: one open file shared with it
    const std::string answers =
        is_register ? typed_input(ann, "n\n") + "1\n" + everybody : "1 2 3 4 1.5 2.5 3.5 4.5 5 6 7 8\n1\n";
    std::thread late([&] {
      std::this_thread::sleep_for(milliseconds(300));
      for (const char ch : answers) {  // a byte at a time, as slowly as a typist
        ASSERT_EQ(::write(pipe.write.get(), &ch, 1), 1);
      }
      pipe.write.reset();
    });
    const run_result r =
        run_program({.argv = {program}, .input = input_descriptor{pipe.read.get()}, .working_directory = dir.path()});
    late.join();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (is_register) {
      EXPECT_EQ(read_file(dir.file("inform.dat")), records({ann}));
      EXPECT_EQ(r.out, typed(1) + listing({ann}) + pick(1, row(ann)) + table({ann}) + range_prompts + rows({ann}));
      write_file(dir.file("inform.dat"), "");
    }
    const run_result blocking =
        run_program({.argv = {program}, .input = input_text{answers}, .working_directory = dir.path()});
    EXPECT_EQ(r.out, blocking.out) << "every answer read, as from a blocking pipe";
  }
}

TEST(hostile_environment, a_non_blocking_terminal_waits_for_every_answer_and_the_key) {
  SKIP_WITHOUT_PSEUDO_TERMINAL();
  // One open file of the terminal is standard input, output and error: made
  // non-blocking, it once ran the whole dialogue without waiting for an
  // answer ("the input ended before an operation was chosen", status 1).
  test_support::pseudo_terminal terminal;
  const int flags = ::fcntl(terminal.slave(), F_GETFL);
  ASSERT_EQ(::fcntl(terminal.slave(), F_SETFL, flags | O_NONBLOCK), 0);
  test_support::process run =
      spawn({.argv = {COMPLEXCALC_PATH}, .input = test_support::input_terminal{.terminal = &terminal}});
  ASSERT_TRUE(wait_for(run, "Input Real Part")) << run.output();
  std::this_thread::sleep_for(milliseconds(300));  // the answers come late
  ASSERT_FALSE(run.ended()) << run.output();
  ASSERT_TRUE(run.write_input("1 2\n3 5\n2.5 -0.5\n1 0.25\n4 -8\n1 1\n1\n"));
  ASSERT_TRUE(wait_for(run, "5j-7")) << run.output();
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_FALSE(run.ended()) << "the key wait waits for a key";
  ASSERT_TRUE(run.write_input("k"));
  const run_result r = run.wait_or_kill(milliseconds(10'000));
  EXPECT_EQ(r.exit_status, 0) << r.describe() << r.out;
  EXPECT_NE(r.out.find("\n Adding rezults"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("the input ended"), std::string::npos) << r.out;
}

TEST(hostile_environment, a_non_blocking_output_that_fills_is_waited_for) {
  // About 80 KB of listing: more than a pipe holds, while its reader sleeps.
  std::vector<entry> many(1300, bob);
  temporary_directory dir;
  write_file(dir.file("inform.dat"), records(many));
  test_support::pipe_ends pipe = test_support::make_pipe();
  test_support::set_nonblocking(pipe.write);
  std::string out;
  test_support::process run = spawn({.argv = {PERSONREG_PATH},
                                     .input = input_text{"\n"},  // the input ends before a person
                                     .output_descriptor = pipe.write.get(),
                                     .working_directory = dir.path()});
  pipe.write.reset();
  std::thread slow_reader([&] {
    std::this_thread::sleep_for(milliseconds(300));
    char bytes[4096];
    for (ssize_t got = 0; (got = ::read(pipe.read.get(), bytes, sizeof bytes)) != 0;) {
      if (got > 0) {
        out.append(bytes, static_cast<std::size_t>(got));
      } else if (errno != EINTR) {
        break;
      }
    }
  });
  const run_result r = run.run_to_end();
  slow_reader.join();
  EXPECT_EQ(r.exit_status, 1) << r.err;  // the empty name line, then the end inside the person
  EXPECT_EQ(r.err, program_line("personreg", "the input ended inside a person; the person was not saved"));
  EXPECT_EQ(out, typed(1).substr(0, person_prompts.size()) + listing(many) + pick(many.size(), row(bob)) + table(many) +
                     range_prompts);
}

// ---- answers that end or go astray inside a person ----

struct answer_case {
  const char* why;
  std::string input;
  int status;
  std::string err;
  std::string out_before_listing;  // the input loop's prompts
  std::vector<entry> saved;
};

TEST(hostile_environment, answers_that_end_or_go_astray_inside_a_person_are_reported) {
  const std::string name39(39, 'N');
  const entry cut{name39, 7, 1, 2, 1990};
  const std::string ended = program_line("personreg", "the input ended inside a person; the person was not saved");
  const answer_case cases[] = {
      {"the input ends inside the birth date: status 1, as the calculator's",
       "Ann\n30\n1 2",
       1,
       ended,
       person_prompts,
       {}},
      {"an empty name line, then the end", "\n", 1, ended, person_prompts, {}},
      {"the second person ends after its name",
       typed_input(ann, "y\n") + "Bob\n",
       1,
       ended,
       typed(1) + person_prompts,
       {ann}},
      {"the input ends before a name: the normal end",
       typed_input(ann, "y\n"),
       0,
       "",
       typed(1) + person_prompts,
       {ann}},
      {"the age thirty",
       "Ann\nthirty\n",
       0,
       program_line("personreg", "the age was not a number; the person was not saved"),
       person_prompts,
       {}},
      {"the month x",
       "Ann\n30\n1 x 1990\n",
       0,
       program_line("personreg", "the month of birth was not a number; the person was not saved"),
       person_prompts,
       {}},
      {"a name of 40 characters: its 40th is read as the age",
       name39 + "7\n1 2 1990\nn\n",
       0,
       program_line("personreg", "the name was cut at 39 characters; the rest of its line is read as the next answer"),
       typed(1),
       {cut}},
      {"a name of 39 characters is whole", name39 + "\n7\n1 2 1990\nn\n", 0, "", typed(1), {cut}},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), "");
    const run_result r =
        run_program({.argv = {PERSONREG_PATH}, .input = input_text{c.input}, .working_directory = dir.path()});
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir.file("inform.dat")), records(c.saved));
    // Every later read fails at once: no record is picked (0 or n / 2), and
    // the range is not read.
    const std::string shown = c.saved.empty() ? "" : row(c.saved[0]);
    EXPECT_EQ(r.out,
              c.out_before_listing + listing(c.saved) + pick(c.saved.size(), shown) + table(c.saved) + range_prompts);
  }
}

// ---- when a report reaches standard error ----

TEST(hostile_environment, a_report_reaches_standard_error_when_it_happens) {
  // Both streams on one pipe: the line stands right after the birth-date
  // prompt of the person lost, not at the end of the run.
  temporary_directory dir;
  write_file(dir.file("inform.dat"), "");
  const run_result r =
      run_program({.argv = {PERSONREG_PATH},
                   .input = input_text{typed_input(ann, "y\n") + typed_input(bob, "n\n") + "1\n" + everybody},
                   .errors_to_output = true,
                   .working_directory = dir.path(),
                   .limits = {fixed_limit(RLIMIT_FSIZE, 48)}});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, typed(1) + person_prompts + not_saved(EFBIG) + continue_prompt + listing({ann}) + pick(1, row(ann)) +
                       table({ann}) + range_prompts + rows({ann}));
}

// ---- the hint for a missing data file ----

TEST(hostile_environment, the_touch_hint_is_given_only_where_it_would_work) {
  const std::string plain = "cannot open inform.dat for appending: " + std::string(std::strerror(ENOENT));
  const struct {
    const char* why;
    bool directory_gone;
    bool read_only_directory;
    std::string err;
  } cases[] = {
      {"a writable working directory", false, false,
       program_line("personreg",
                    plain + " (an empty register is made with: touch inform.dat, or personreg-file create)")},
      {"the working directory removed: touch would fail", true, false, program_line("personreg", plain)},
      {"a working directory the user may not write", false, true, program_line("personreg", plain)},
  };
  // The read-only row needs another user where the test runs as root; it is
  // skipped, after the others ran, where root cannot switch to one.
  std::string skipped_row;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.read_only_directory && ::geteuid() == 0 && !test_support::why_no_other_user().empty()) {
      skipped_row = c.why;
      continue;
    }
    temporary_directory dir;
    const std::string work = dir.file("work");
    std::filesystem::create_directory(work);
    launch_options options{
        .argv = {PERSONREG_PATH}, .input = input_text{typed_input(ann, "n\n")}, .working_directory = work};
    if (c.directory_gone) {
      options.argv = {"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$0\"", PERSONREG_PATH};
    }
    if (c.read_only_directory) {
      ::chmod(dir.path().c_str(), 0755);
      ::chmod(work.c_str(), 0555);
      options.as_nobody = true;  // root may write anywhere
    }
    const run_result r = run_program(options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "Opening file ERROR!!!!!");
    EXPECT_EQ(r.err, c.err);
    ::chmod(work.c_str(), 0755);
  }
  if (!skipped_row.empty()) {
    GTEST_SKIP() << "the row \"" << skipped_row << "\": " << test_support::why_no_other_user();
  }
}

// ---- a close of the data file that fails ----

TEST(hostile_environment, a_failed_close_after_the_appends_is_reported_with_status_2) {
  // The close is where a network file system or a quota reports a write it
  // had put off: it was dropped, and the run ended with 0.
  temporary_directory dir;
  write_file(dir.file("inform.dat"), "");
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Under an emulator the program's environment is the emulator's too, and
  // the machine's own loader cannot preload a library of the program's
  // architecture into the emulator: the emulator hands it to the program
  // alone.
  const std::string preload_for_the_program =
      test_support::runs_under_emulator ? "QEMU_SET_ENV=LD_PRELOAD=" : "LD_PRELOAD=";
  const run_result r =
      run_program({.argv = {"/usr/bin/env", preload_for_the_program + CLOSE_FAILURE_SHIM,
                            // the sanitizer's runtime need not come first: the shim takes
                            // nothing from it
                            std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                                "verify_asan_link_order=0",
                            PERSONREG_PATH},
                   .input = input_text{typed_input(ann, "n\n") + "1\n" + everybody},
                   .working_directory = dir.path()});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, program_line("personreg", std::string("cannot close inform.dat after appending: ") +
                                                 std::strerror(EIO) + " (the persons appended may be lost)"));
  EXPECT_EQ(r.out, typed(1) + listing({ann}) + pick(1, row(ann)) + table({ann}) + range_prompts + rows({ann}));
  EXPECT_EQ(read_file(dir.file("inform.dat")), records({ann}));
}

// ---- a data file replaced by a FIFO, held by a lease, or ending in a torn tail ----

TEST(hostile_environment, a_fifo_put_at_the_name_between_two_persons_is_refused_by_every_open) {
  // The append refused the FIFO; then the open before the listing waited
  // for a writer, for ever.
  const struct {
    const char* why;
    bool as_link;
  } cases[] = {
      {"a FIFO renamed over inform.dat", false},
      {"a link to a FIFO renamed over inform.dat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    const std::string path = dir.file("inform.dat");
    write_file(path, "");
    test_support::process run = spawn({.argv = {PERSONREG_PATH},
                                       .input = input_pipe{},
                                       .working_directory = dir.path(),
                                       .time_limit = milliseconds(10'000)});
    ASSERT_TRUE(run.write_input(typed_input(ann, "y\n")));
    ASSERT_TRUE(wait_for(run, "Input FIO: ", 2)) << run.output();
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    if (c.as_link) {
      std::filesystem::create_symlink(dir.file("fifo"), dir.file("link"));
    }
    ASSERT_EQ(::rename(dir.file(c.as_link ? "link" : "fifo").c_str(), path.c_str()), 0);
    ASSERT_TRUE(run.write_input(typed_input(bob, "n\n") + "1\n" + everybody));
    run.close_input();
    const run_result r = run.wait_or_kill(milliseconds(10'000));
    EXPECT_FALSE(r.timed_out) << "no open waits on the FIFO";
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, typed(2) + "ERROR in file!!!!!");
    EXPECT_EQ(r.err, program_line("personreg", "the person was not saved in the data file: not a regular file") +
                         program_line("personreg", "cannot open inform.dat for reading: not a regular file"));
  }
}

// The test process's read lease on `path`, given up when another process's
// open breaks it: at once, or after `delay`. The kernel tells the holder by
// SIGIO, which is ignored here; the holder sees the break by asking for its
// lease (F_GETLEASE gives the type it is to be brought down to).
class read_lease {
 public:
  // `when_broken`, when given, runs once the break is seen, before the
  // delay.
  read_lease(const std::string& path, milliseconds delay, std::function<void()> when_broken = {})
      : fd_(test_support::open_file(path.c_str(), O_RDONLY)), delay_(delay), when_broken_(std::move(when_broken)) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGIO, &ignore, &previous_);
    taken_ = ::fcntl(fd_.get(), F_SETLEASE, F_RDLCK) == 0;
    reason_ = errno;
    if (taken_) {
      holder_ = std::thread([this] { hold(); });
    }
  }
  ~read_lease() {
    done_ = true;
    if (holder_.joinable()) {
      holder_.join();
    }
    ::sigaction(SIGIO, &previous_, nullptr);
  }
  read_lease(const read_lease&) = delete;
  read_lease& operator=(const read_lease&) = delete;

  bool taken() const { return taken_; }
  int reason() const { return reason_; }
  bool broken() const { return broken_; }

 private:
  void hold() {
    while (!done_) {
      if (::fcntl(fd_.get(), F_GETLEASE) == F_UNLCK) {
        broken_ = true;
        if (when_broken_) {
          when_broken_();
        }
        std::this_thread::sleep_for(delay_);
        ::fcntl(fd_.get(), F_SETLEASE, F_UNLCK);
        return;
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
  }

  test_support::unique_fd fd_;
  milliseconds delay_;
  std::function<void()> when_broken_;
  struct sigaction previous_ {};
  bool taken_ = false;
  int reason_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<bool> broken_{false};
  std::thread holder_;
};

// Why no lease could be taken, for the skip of a test that needs one.
std::string no_lease(const std::string& path, const read_lease& lease) {
  return "no read lease on " + path + ": " + std::strerror(lease.reason()) +
         " (leases need the file's owner or CAP_LEASE, and /proc/sys/fs/leases-enable)";
}

// The register run of the lease tests: Bob typed, record 1 picked, a range
// that takes everybody.
run_result run_typing_bob(const temporary_directory& dir) {
  return run_program({.argv = {PERSONREG_PATH},
                      .input = input_text{typed_input(bob, "n\n") + "1\n" + everybody},
                      .working_directory = dir.path()});
}

TEST(hostile_environment, a_lease_held_by_another_process_is_waited_for_as_the_shell_waits) {
  // The append's open, made non-blocking so that it never waits on a FIFO,
  // got EWOULDBLOCK: "Opening file ERROR!!!!!" and status 1, where the
  // shell's >> waits a moment and succeeds.
  const std::string waiting = program_line("personreg", "waiting for inform.dat, leased by another process");
  const struct {
    const char* why;
    milliseconds held;  // how long the holder keeps the lease once told
    bool announced;
  } cases[] = {
      {"a holder that gives the lease up at once: no word", milliseconds(0), false},
      {"a holder that keeps it for a second and a half: the wait is announced", milliseconds(1500), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    const std::string path = dir.file("inform.dat");
    write_file(path, records({ann}));
    const read_lease lease(path, c.held);
    if (!lease.taken()) {
      GTEST_SKIP() << no_lease(path, lease);
    }
    const run_result r = run_typing_bob(dir);
    EXPECT_TRUE(lease.broken()) << "the open broke the lease";
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, c.announced ? waiting : "");
    EXPECT_EQ(r.out, typed(1) + listing({ann, bob}) + pick(2, row(ann)) + table({ann, bob}) + range_prompts +
                         rows({ann, bob}));
    EXPECT_TRUE(file_holds(read_file(path), records({ann}), {bob}));
  }
}

TEST(hostile_environment, a_fifo_put_at_the_name_during_a_lease_wait_is_refused) {
  // The opens after the wait are made by the rule of every open: a FIFO put
  // at the name meanwhile is refused, never waited on for a reader or
  // written into.
  const struct {
    const char* why;
    milliseconds before_the_fifo;  // from the break to the FIFO at the name
    milliseconds held;             // from the FIFO to the lease given up
    const char* refusal;           // the line that refuses it
  } cases[] = {
      {"at the break, while the open is asked again quietly", milliseconds(0), milliseconds(200),
       "personreg: cannot open inform.dat for appending: not a regular file\n"},
      {"after the wait is announced: the open of the old file ends, the append's check of the name finds the FIFO",
       milliseconds(1300), milliseconds(200),
       "personreg: the person was not saved in the data file: not a regular file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    const std::string path = dir.file("inform.dat");
    write_file(path, records({ann}));
    const read_lease lease(path, c.held, [&] {
      std::this_thread::sleep_for(c.before_the_fifo);
      ::mkfifo(dir.file("fifo").c_str(), 0600);
      ::rename(dir.file("fifo").c_str(), path.c_str());
    });
    if (!lease.taken()) {
      GTEST_SKIP() << no_lease(path, lease);
    }
    const run_result r = run_typing_bob(dir);
    EXPECT_TRUE(lease.broken()) << "the open broke the lease";
    EXPECT_FALSE(r.timed_out) << "an open waited on the FIFO";
    EXPECT_EQ(r.signal, 0);
    EXPECT_NE(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
    struct stat at_name {};
    EXPECT_EQ(::lstat(path.c_str(), &at_name), 0);
    EXPECT_TRUE(S_ISFIFO(at_name.st_mode)) << "the FIFO at the name was replaced";
  }
}

std::string torn_tail_line(int bytes) {
  return program_line("personreg", "inform.dat ends " + std::to_string(bytes) +
                                       " bytes past its last whole record; the persons appended now are read at "
                                       "another offset (to mend it: personreg-file repair, or \"Damaged files\" "
                                       "in data-file.md)");
}

TEST(hostile_environment, a_torn_tail_is_told_once_when_the_first_person_goes_after_it) {
  // The persons went after the piece without a word, where the listing can
  // never show them. They still go at the end, as they always did.
  const std::string tail(20, '\x7F');
  const struct {
    const char* why;
    std::string file;
    std::string err;
  } cases[] = {
      {"three records and 20 bytes: one line for two persons", three_records + tail, torn_tail_line(20)},
      {"a tail of 47 bytes and no record", std::string(47, 'x'), torn_tail_line(47)},
      {"whole records: no line", three_records, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), c.file);
    const run_result r =
        run_program({.argv = {PERSONREG_PATH},
                     .input = input_text{typed_input(ann, "y\n") + typed_input(bob, "n\n") + "1\n" + everybody},
                     .working_directory = dir.path()});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(file_holds(read_file(dir.file("inform.dat")), c.file, {ann, bob}));
  }
}

// Sets or clears the append-only attribute of the file at `path`: 0, or
// the errno.
int set_append_only(const std::string& path, bool on) {
  const test_support::unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  int flags = 0;
  if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
    return errno;
  }
  flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
  return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
}

TEST(hostile_environment, a_piece_an_append_only_file_keeps_is_said_and_so_is_the_tail_it_leaves) {
  // chattr +a: the piece that a size limit cut cannot be cut back. The line
  // says so; the next person, once the limit is raised, goes after it, and
  // that is said once too.
  temporary_directory dir;
  const std::string path = dir.file("inform.dat");
  write_file(path, three_records);
  if (const int reason = set_append_only(path, true); reason != 0) {
    GTEST_SKIP() << "no append-only attribute here: " << std::strerror(reason);
  }
  test_support::process run = spawn({.argv = {PERSONREG_PATH},
                                     .input = input_pipe{},
                                     .working_directory = dir.path(),
                                     .limits = {{RLIMIT_FSIZE, three_records.size() + 20}}});
  ASSERT_TRUE(run.write_input(typed_input(ann, "y\n")));
  ASSERT_TRUE(wait_for(run, "Input FIO: ", 2)) << run.output();
  const struct rlimit raised { RLIM_INFINITY, RLIM_INFINITY };
  ASSERT_EQ(::prlimit(run.pid(), RLIMIT_FSIZE, &raised, nullptr), 0) << std::strerror(errno);
  ASSERT_TRUE(run.write_input(typed_input(bob, "n\n") + "1\n" + everybody));
  run.close_input();
  const run_result r = run.run_to_end();
  const std::string file = read_file(path);
  set_append_only(path, false);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, program_line("personreg", std::string("the person was not saved in the data file: ") +
                                                 std::strerror(EFBIG) + " (part of the record is left in the file)") +
                       torn_tail_line(20));
  EXPECT_TRUE(file_holds(file, three_records + records({ann}).substr(0, 20), {bob}));
}

// ---- standard output or standard error is the data file ----

TEST(hostile_environment, standard_output_or_error_into_the_data_file_writes_nothing_there) {
  // personreg >> inform.dat grew the file by the prompts; 2>> inform.dat
  // put a report line between its records.
  const std::string refused =
      program_line("personreg", "standard output is inform.dat; the dialogue is not written into the register");
  const std::string input = typed_input(ann, "y\n") + "Dan\nabc\n" + "1\n" + everybody;  // the age no number
  const struct {
    const char* why;
    const char* redirection;
    int status;
    std::string err;
    bool dialogue;  // standard output gets the whole dialogue
    std::vector<entry> appended;
  } cases[] = {
      {"standard output appended to the data file: nothing written, status 2", ">> inform.dat", 2, refused, false, {}},
      {"standard output and error both: not a byte, status 2", ">> inform.dat 2>&1", 2, "", false, {}},
      {"standard error appended to the data file: the dialogue as usual, no line in the file",
       "2>> inform.dat",
       0,
       "",
       true,
       {ann}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), three_records);
    const run_result r =
        run_program({.argv = {"/bin/sh", "-c", std::string("exec \"$0\" ") + c.redirection, PERSONREG_PATH},
                     .input = input_text{input},
                     .working_directory = dir.path()});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.dialogue) {
      temporary_directory plain;
      write_file(plain.file("inform.dat"), three_records);
      const run_result usual =
          run_program({.argv = {PERSONREG_PATH}, .input = input_text{input}, .working_directory = plain.path()});
      EXPECT_EQ(usual.err, program_line("personreg", "the age was not a number; the person was not saved"));
      EXPECT_EQ(r.out, usual.out);
    } else {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(read_file(dir.file("inform.dat")), three_records + records(c.appended))
        << "the data file holds records and nothing else";
  }
}

}  // namespace
