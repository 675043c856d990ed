// The three programs under a data-size limit (RLIMIT_DATA, as `ulimit -d`
// and `prlimit --data` set it, and as a user with a memory cap runs them),
// swept a page at a time from 96 KiB to 2 MiB, and under an address-space
// limit (RLIMIT_AS, `ulimit -v`), every fourth page from 2 to 8 MiB, so that
// every phase of a run meets the limit at some step: the dynamic loader, the
// start of the program, its streams' blocks, the register's table, the end.
// And under a small stack limit.
//
// At every limit a run ends in one of these ways, and in no other (never by
// a signal of its own):
//   - it cannot start, where the plain C program of the same libraries
//     (tests/plain_c_program.c: the C library and libm, one line through
//     stdio) cannot start either: the dynamic loader's line and status 127,
//     or the kernel's or the loader's signal before the first instruction
//     (on Debian 13 the loader does not check one of its small allocations
//     for the first thread's TLS), with nothing written and the data file
//     untouched. Where the plain C program runs, so does each program: its
//     image holds no more static storage than a few KiB (the streams'
//     blocks come from the system at their first use);
//   - a stream's block cannot be had: the out-of-memory line alone, status
//     2, standard output the run's own or a part of it, the data file as
//     before or with the change made whole (the person typed; the record
//     removed);
//   - the register cannot make its table: its one line, status 2; the person
//     typed is in the file, and the dialogue went on without the table and
//     the filter;
//   - the whole run: status 0, nothing on standard error.
//
// Under a sanitizer preset the sweep runs the programs' copies built
// without the sanitizer (its runtime maps its shadow memory at start, which
// no data-size limit leaves room for), from the same sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/register_records.hpp"
#include "tests/support/register_transcript.hpp"
#include "tests/support/run_conditions.hpp"
#include "tests/support/spawn.hpp"

namespace {

using test_support::entry;
using test_support::file_holds;
using test_support::fixed_limit;
using test_support::read_file;
using test_support::records;
using test_support::run_program;
using test_support::run_result;
using test_support::temporary_directory;
using test_support::write_file;
using namespace test_support::register_transcript;

constexpr long long kib = 1024;

// The step of the sweeps: a page, the unit in which the kernel counts.
long long page_size() { return ::sysconf(_SC_PAGESIZE); }

// A limit swept: which one, over what range, in steps of how many pages.
// The address space of a run is larger (every library's code and data,
// and the copies of a sanitizer preset bring the C++ runtime): it is swept
// every fourth page, so that both sweeps take about as long.
// Under a data-size limit a program linked against the C library alone
// starts wherever the plain C program does. Under an address-space limit
// the loader maps every program's code as well, which is larger than the
// plain C program's: there a start that fails (nothing written) may also
// come where the plain C program runs, below every limit that lets the
// program start.
struct limit_kind {
  test_support::resource resource;
  const char* what;
  long long lowest;
  long long highest;
  long long pages_per_step;
  bool starts_with_the_c_program;
};
const limit_kind data_size{RLIMIT_DATA, "data-size", 96 * kib, 2048 * kib, 1, true};
const limit_kind address_space{RLIMIT_AS, "address-space", 2048 * kib, 8192 * kib, 4, false};

// How a run under a limit ended, in the order of the memory each needs.
enum class outcome { not_started, out_of_memory, table_failed, whole_run };

const char* name_of(outcome o) {
  switch (o) {
    case outcome::not_started:
      return "no start, as the plain C program";
    case outcome::out_of_memory:
      return "the out-of-memory line";
    case outcome::table_failed:
      return "the table's failure";
    case outcome::whole_run:
      return "a whole run";
  }
  return "?";
}

// One run at one limit: how it ended, or what was wrong with it.
struct sweep_point {
  long long limit = 0;
  std::optional<outcome> ended;  // empty: `problem` says why
  std::string problem;
};

enum class program_kind { calculator, register_dialogue, companion };

// A program, what it is given, and the data file a whole run leaves.
struct program_case {
  const char* name;
  const char* path;
  std::vector<std::string> arguments;
  std::string input;
  program_kind kind;
  std::string changed_file;  // the data file after a whole run
};

// The full register: 1,364 records in the file, and one person typed, who
// makes it 1,365, the most the 16-bit count allows. Record 1 is picked and
// the range takes everybody.
std::vector<entry> register_file() {
  std::vector<entry> file;
  for (int k = 0; k < 1364; ++k) {
    file.push_back({"Person " + std::to_string(k), 20 + k % 50, 1 + k % 28, 1 + k % 12, 1950 + k % 50});
  }
  return file;
}
const std::vector<entry> stored = register_file();
const entry typed_person{"Zed Last", 33, 4, 5, 1980};

// The records after the run has appended the person typed.
std::vector<entry> after_typing() {
  std::vector<entry> file = stored;
  file.push_back(typed_person);
  return file;
}
const std::vector<entry> appended = after_typing();
// The data file each run starts with.
const std::string original = records(stored);

// The register's standard output up to the end of the pick, and after it.
const std::string register_until_pick = typed(1) + listing(appended) + pick(appended.size(), row(stored.front()));
const std::string register_after_pick = table(appended) + range_prompts + rows(appended);
const std::string no_table_line = "personreg: no memory for the table of 1365 persons\n";

const std::string calculator_input = "1 2 3 4 1.5 2.5 3.5 4.5 5 6 7 8\n3\n";

std::string starts(const std::string& text) { return "\"" + text.substr(0, 200) + "\""; }

// One line on standard error that says the memory was not there: "PROGRAM:
// out of memory: N bytes could not be allocated, the run ends here", or a
// line of the program's own that ends in the reason ENOMEM gives.
bool is_out_of_memory_line(const program_case& program, const std::string& err) {
  static const std::regex line(": out of memory: [0-9]+ bytes could not be allocated, the run ends here\n");
  const std::string name = std::string(program.name) + ": ";
  const std::string reason = std::string(std::strerror(ENOMEM)) + "\n";
  if (err.compare(0, name.size(), name) != 0 || std::count(err.begin(), err.end(), '\n') != 1) {
    return false;
  }
  return std::regex_match(err.substr(name.size() - 2), line) ||
         (err.size() > reason.size() && err.compare(err.size() - reason.size(), reason.size(), reason) == 0);
}

// The data file is as before, or holds the change whole.
bool file_before_or_changed(const program_case& program, const std::string& file) {
  switch (program.kind) {
    case program_kind::calculator:
      return true;
    case program_kind::register_dialogue:
      return file == original || file_holds(file, original, {typed_person});
    case program_kind::companion:
      return file == original || file == program.changed_file;
  }
  return false;
}

bool file_changed(const program_case& program, const std::string& file) {
  switch (program.kind) {
    case program_kind::calculator:
      return true;
    case program_kind::register_dialogue:
      return static_cast<bool>(file_holds(file, original, {typed_person}));
    case program_kind::companion:
      return file == program.changed_file;
  }
  return false;
}

// The libraries the dynamic loader maps for `path` (its run with
// LD_TRACE_LOADED_OBJECTS set, as ldd runs it), by name.
std::set<std::string> libraries_of(const char* path) {
  const run_result r = run_program({.argv = {path}, .extra_environment = {"LD_TRACE_LOADED_OBJECTS=1"}});
  std::set<std::string> names;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    std::string arrow;
    if (words >> name >> arrow && arrow == "=>") {
      names.insert(name);
    }
  }
  return names;
}

// True when the program maps no library that the plain C program does not:
// the programs linked against the C library alone. The copies of a
// sanitizer preset bring the C++ runtime, and its libraries take room of
// their own before the first instruction.
bool needs_no_more_libraries_than_the_c_program(const char* path) {
  static const std::set<std::string> of_the_c_program = libraries_of(C_PROGRAM_PATH);
  const std::set<std::string> of_the_program = libraries_of(path);
  return std::includes(of_the_c_program.begin(), of_the_c_program.end(), of_the_program.begin(), of_the_program.end());
}

// How the run ended, judged from everything it left. `c_program_ran`:
// whether the plain C program ran at that limit; `starts_with_it`: whether
// the program must start wherever the plain C program does (else a start
// that fails, with nothing written, is taken at any limit below the
// program's first whole run).
sweep_point judge(const program_case& program, long long limit, const run_result& r, const std::string& file,
                  const std::string& whole_output, bool c_program_ran, bool starts_with_it) {
  sweep_point point{limit, std::nullopt, ""};
  const bool untouched = program.kind == program_kind::calculator || file == original;
  const bool loader_line = r.exit_status == 127 && !r.err.empty() && r.err.back() == '\n';
  const bool as_the_c_program = !c_program_ran || !starts_with_it;
  if (as_the_c_program && (r.signal != 0 || loader_line) && r.out.empty() && untouched &&
      (loader_line || r.err.empty())) {
    point.ended = outcome::not_started;
  } else if (r.timed_out || r.signal != 0) {
    point.problem = r.timed_out ? "ran past its time" : "ended by signal " + std::to_string(r.signal);
  } else if (r.exit_status == 127) {
    point.problem = "status 127 where the plain C program runs: err " + starts(r.err);
  } else if (r.exit_status == 2 && is_out_of_memory_line(program, r.err)) {
    if (whole_output.compare(0, r.out.size(), r.out) != 0) {
      point.problem = "the out-of-memory line after output that is not the run's own";
    } else if (!file_before_or_changed(program, file)) {
      point.problem = "the out-of-memory line, and the data file neither as before nor changed whole";
    } else {
      point.ended = outcome::out_of_memory;
    }
  } else if (r.exit_status == 2 && program.kind == program_kind::register_dialogue) {
    if (r.err != no_table_line || r.out != register_until_pick) {
      point.problem = "status 2: want the table's line and the dialogue without table and filter; err " +
                      starts(r.err) + ", out of " + std::to_string(r.out.size()) + " bytes";
    } else if (!file_changed(program, file)) {
      point.problem = "status 2: the data file does not hold the person typed after its records";
    } else {
      point.ended = outcome::table_failed;
    }
  } else if (r.exit_status == 0) {
    if (!r.err.empty() || r.out != whole_output) {
      point.problem = "status 0 with err " + starts(r.err) + ", out of " + std::to_string(r.out.size()) +
                      " bytes, want " + std::to_string(whole_output.size());
    } else if (!file_changed(program, file)) {
      point.problem = "a whole run, and the data file is not as it leaves it";
    } else {
      point.ended = outcome::whole_run;
    }
  } else {
    point.problem = "status " + std::to_string(r.exit_status) + ", err " + starts(r.err);
  }
  return point;
}

// The limits of the sweep.
std::vector<long long> limits_of_the_sweep(const limit_kind& kind) {
  std::vector<long long> limits;
  for (long long limit = kind.lowest; limit <= kind.highest; limit += kind.pages_per_step * page_size()) {
    limits.push_back(limit);
  }
  return limits;
}

// Calls run(k, limit, dir) for every limit of the sweep, on several threads,
// each with a directory of its own.
void for_every_limit(const std::vector<long long>& limits,
                     const std::function<void(std::size_t, long long, const temporary_directory&)>& run) {
  const std::size_t threads = 8;
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      temporary_directory dir;
      for (std::size_t k = t; k < limits.size(); k += threads) {
        run(k, limits[k], dir);
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
}

// Whether the plain C program (one line through stdio, four functions of
// libm) runs at each limit: it wrote its line and ended with status 0.
std::vector<bool> sweep_the_c_program(const limit_kind& kind, const std::vector<long long>& limits) {
  std::vector<char> ran(limits.size(), 0);
  for_every_limit(limits, [&](std::size_t k, long long limit, const temporary_directory&) {
    const run_result r =
        run_program({.argv = {C_PROGRAM_PATH}, .limits = {fixed_limit(kind.resource, static_cast<rlim_t>(limit))}});
    ran[k] = r.exit_status == 0 && !r.out.empty() ? 1 : 0;
  });
  return {ran.begin(), ran.end()};
}

// One run of the program in `dir`, its data file laid out afresh.
run_result run_in(const program_case& program, const temporary_directory& dir,
                  std::vector<test_support::resource_limit> limits) {
  write_file(dir.file("inform.dat"), original);
  ::unlink(dir.file("inform.dat~").c_str());  // the backup of an earlier rewrite
  std::vector<std::string> argv = {program.path};
  argv.insert(argv.end(), program.arguments.begin(), program.arguments.end());
  return run_program({.argv = argv,
                      .input = test_support::input_text{program.input},
                      .working_directory = dir.path(),
                      .limits = std::move(limits)});
}

std::vector<sweep_point> sweep(const limit_kind& kind, const program_case& program, const std::string& whole_output,
                               const std::vector<long long>& limits, const std::vector<bool>& c_program) {
  const bool starts_with_it =
      kind.starts_with_the_c_program && needs_no_more_libraries_than_the_c_program(program.path);
  std::vector<sweep_point> points(limits.size());
  for_every_limit(limits, [&](std::size_t k, long long limit, const temporary_directory& dir) {
    const run_result r = run_in(program, dir, {fixed_limit(kind.resource, static_cast<rlim_t>(limit))});
    points[k] = judge(program, limit, r, read_file(dir.file("inform.dat")), whole_output, c_program[k], starts_with_it);
    if (test_support::file_exists(dir.file("inform.dat.rewrite-new"))) {
      points[k].problem = "a rewrite's new file left behind";
      ::unlink(dir.file("inform.dat.rewrite-new").c_str());
    }
  });
  return points;
}

// The smallest limit of the sweep with this outcome, in KiB, or -1.
long long smallest(const std::vector<sweep_point>& points, outcome o) {
  for (const sweep_point& p : points) {
    if (p.ended == o) {
      return p.limit / kib;
    }
  }
  return -1;
}

// The three programs: the calculator's whole dialogue, the register's with
// the full file, and the companion's listing and rewrite of the same file.
std::vector<program_case> programs_swept() {
  return {
      {"complexcalc", MEMORY_SWEEP_COMPLEXCALC_PATH, {}, calculator_input, program_kind::calculator, ""},
      {"personreg",
       MEMORY_SWEEP_PERSONREG_PATH,
       {},
       typed_input(typed_person, "n\n") + "1\n" + everybody,
       program_kind::register_dialogue,
       ""},
      {"personreg-file", MEMORY_SWEEP_PERSONREG_FILE_PATH, {"list"}, "", program_kind::companion, original},
      {"personreg-file",
       MEMORY_SWEEP_PERSONREG_FILE_PATH,
       {"remove", "1"},
       "",
       program_kind::companion,
       original.substr(48)},
  };
}

void sweep_every_program(const limit_kind& kind) {
  const std::vector<long long> limits = limits_of_the_sweep(kind);
  const std::vector<bool> c_program = sweep_the_c_program(kind, limits);
  for (const program_case& program : programs_swept()) {
    const std::string title = program.name + (program.arguments.empty() ? "" : " " + program.arguments[0]);
    SCOPED_TRACE(title);
    // What a whole run writes, from a run without a limit (the register's is
    // spelled out: it is the one that has a phase of its own to fail).
    temporary_directory dir;
    const run_result free_run = run_in(program, dir, {});
    ASSERT_EQ(free_run.exit_status, 0) << free_run.err;
    ASSERT_TRUE(file_changed(program, read_file(dir.file("inform.dat"))));
    const std::string whole_output =
        program.kind == program_kind::register_dialogue ? register_until_pick + register_after_pick : free_run.out;
    ASSERT_EQ(free_run.out, whole_output);

    const std::vector<sweep_point> points = sweep(kind, program, whole_output, limits, c_program);
    std::optional<outcome> highest_so_far;
    for (const sweep_point& p : points) {
      SCOPED_TRACE(std::string("a ") + kind.what + " limit of " + std::to_string(p.limit / kib) + " KiB");
      ASSERT_EQ(p.problem, "");
      // The outcomes come in the order of the memory they need: what runs at
      // one limit runs at every larger one.
      EXPECT_TRUE(!highest_so_far || *p.ended >= *highest_so_far)
          << name_of(*p.ended) << " after " << name_of(*highest_so_far) << " at a smaller limit";
      highest_so_far = std::max(*p.ended, highest_so_far.value_or(*p.ended));
    }
    EXPECT_EQ(highest_so_far, outcome::whole_run)
        << "no limit up to " << kind.highest / kib << " KiB lets a whole run through";
    if (program.kind == program_kind::register_dialogue) {
      EXPECT_NE(smallest(points, outcome::table_failed), -1)
          << "no limit reaches the table's own path: something the register allocates before it takes the "
             "memory first";
    }
    std::cout << kind.what << " limit: " << title << ": a whole run from " << smallest(points, outcome::whole_run)
              << " KiB";
    for (const outcome o : {outcome::out_of_memory, outcome::table_failed}) {
      if (const long long from = smallest(points, o); from != -1) {
        std::cout << "; " << name_of(o) << " from " << from << " KiB";
      }
    }
    std::cout << "\n";
  }
  const auto first_run = std::find(c_program.begin(), c_program.end(), true);
  std::cout << kind.what << " limit: a plain C program runs from "
            << (first_run == c_program.end() ? -1
                                             : limits[static_cast<std::size_t>(first_run - c_program.begin())] / kib)
            << " KiB\n";
}

TEST(memory_limit, every_data_size_limit_ends_a_run_with_a_status_and_its_line_never_by_a_signal) {
  if (test_support::runs_under_emulator) {
    GTEST_SKIP() << "under a user-mode emulator the limit bounds the emulator's own memory, not the program's";
  }
  sweep_every_program(data_size);
}

// As `ulimit -v` sets it: the loader maps the libraries, the programs their
// streams' blocks and the table, each within the limit or not at all.
TEST(memory_limit, every_address_space_limit_ends_a_run_with_a_status_and_its_line_never_by_a_signal) {
  if (test_support::runs_under_emulator) {
    GTEST_SKIP() << "under a user-mode emulator the limit bounds the emulator's own memory, not the program's";
  }
  sweep_every_program(address_space);
}

// The longest numbers the reading takes apart: more significant digits than
// it keeps (12,000), an exponent that needs the long division, one that
// needs the long product, and the subnormal edge.
const std::string long_calculator_input =
    "1 2 3 4\n0." + std::string(20000, '7') + "e-4000 -" + std::string(15000, '9') + "e300\n1e-4950 2.5\n5 6 7 8\n3\n";

// Every program needs no more stack than any program here: under `ulimit
// -s 64` each runs whole on the longest inputs of the tests, the same as
// without a limit (their buffers and the long numbers' digits and values
// are memory from the system, neither on the stack nor static).
TEST(memory_limit, a_stack_of_64_kib_runs_every_program_whole_on_the_longest_inputs) {
  if (test_support::runs_under_emulator) {
    GTEST_SKIP() << "under a user-mode emulator the program runs on the emulator's own stack, not under the limit";
  }
  std::vector<program_case> programs = programs_swept();
  programs[0].input = long_calculator_input;
  for (const program_case& program : programs) {
    SCOPED_TRACE(program.name + (program.arguments.empty() ? std::string() : " " + program.arguments[0]));
    temporary_directory dir;
    const run_result free_run = run_in(program, dir, {});
    ASSERT_EQ(free_run.exit_status, 0) << free_run.err;
    const run_result small = run_in(program, dir, {fixed_limit(RLIMIT_STACK, 64 * kib)});
    EXPECT_EQ(small.signal, 0);
    EXPECT_EQ(small.exit_status, 0) << small.err;
    EXPECT_EQ(small.err, "");
    EXPECT_EQ(small.out, free_run.out);
    EXPECT_TRUE(file_changed(program, read_file(dir.file("inform.dat"))));
  }
}

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// This test starts about a thousand programs, each by a fork of the test
// process, and a fork copies the page tables of all the memory the process
// holds. AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB
// before it reuses them: here the outputs of the runs, 254 KB for each run
// of the register, which made each fork several times slower. A small
// quarantine keeps the forks cheap; the test uses nothing it has freed.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }
#endif
#endif
