// Both programs under a data-size limit (RLIMIT_DATA, as `ulimit -d` and
// `prlimit --data` set it, and as a user with a memory cap runs them), swept
// a page at a time from 64 KiB to 2 MiB, and under an address-space limit
// (RLIMIT_AS, `ulimit -v`), every fourth page from 2 to 8 MiB, so that every phase of a run
// meets the limit at some step: the dynamic loader, the start of the
// program, the register's table, the end. And under a small stack limit.
//
// At every limit a run ends in one of these ways, and in no other (never by
// a signal of its own):
//   - the system refuses to start it: the kernel ends it during exec by a
//     signal (its writable segments, the streams' static blocks among them,
//     do not fit), or the dynamic loader does (on Debian 13 the loader does
//     not check one of its small allocations for the first thread's TLS and
//     meets SIGSEGV), before the program's first instruction and before
//     anything is written. The rule that tells it apart: the loading alone
//     of the same program at the same limit (its run with
//     LD_TRACE_LOADED_OBJECTS set, which ends where the program would
//     start) meets the same signal. The plain C program cannot stand for it
//     there: the loader's own allocations depend on the program file, and at
//     the limit that gives it the same room it fails with its own line;
//   - the dynamic loader cannot map the C library: status 127, its own
//     message on standard error, nothing written, the data file untouched;
//     only below every limit at which the program gets to run at all;
//   - the register cannot make its table: its one line, status 2; the person
//     typed is in the file, and the dialogue went on without the table and
//     the filter;
//   - the whole run: status 0, nothing on standard error.
//
// A plain C program, run at every limit of the sweep, shows where any
// program can start, and where none can. Under a sanitizer preset the sweep runs the programs'
// copies built without the sanitizer (its runtime maps its shadow memory at
// start, which no data-size limit leaves room for), from the same sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iostream>
#include <optional>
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
struct limit_kind {
  test_support::resource resource;
  const char* what;
  long long lowest;
  long long highest;
  long long pages_per_step;
};
const limit_kind data_size{RLIMIT_DATA, "data-size", 64 * kib, 2048 * kib, 1};
const limit_kind address_space{RLIMIT_AS, "address-space", 2048 * kib, 8192 * kib, 4};

// How a run under a limit ended, in the order of the memory each needs.
enum class outcome { refused_by_the_system, loader_failed, table_failed, whole_run };

// The phase each outcome belongs to. The kernel's and the loader's
// refusals are one phase, before the program's first instruction: the
// loader's line and its signal (an allocation it does not check) alternate
// as the limit grows, the signal at a larger limit than the line.
int phase_of(outcome o) {
  return o == outcome::refused_by_the_system || o == outcome::loader_failed ? 0 : static_cast<int>(o);
}

const char* name_of(outcome o) {
  switch (o) {
    case outcome::refused_by_the_system:
      return "the system's refusal to start it";
    case outcome::loader_failed:
      return "the loader's failure";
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

// The dialogue both programs are given, and what a whole run writes.
struct program_case {
  const char* name;
  const char* path;
  std::string input;
  bool is_register;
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

// The signal, or 0, with which the dynamic loader alone ends under `limit`
// while it loads `path`: the program run with LD_TRACE_LOADED_OBJECTS set,
// as ldd runs it, which makes the loader map the program and its libraries
// and set up everything up to the program's first instruction, print the
// list and end there. The exec and the loader's allocations are those of
// the program's own run, made for the same file.
int loader_signal(const limit_kind& kind, const char* path, long long limit, const std::string& directory) {
  return run_program({.argv = {path},
                      .working_directory = directory,
                      .limits = {fixed_limit(kind.resource, static_cast<rlim_t>(limit))},
                      .extra_environment = {"LD_TRACE_LOADED_OBJECTS=1"}})
      .signal;
}

std::string starts(const std::string& text) { return "\"" + text.substr(0, 200) + "\""; }

// How the run ended, judged from everything it left. `loader_alone`: the
// signal that ends the loading alone of the program at that limit (0 for
// none).
sweep_point judge(const program_case& program, long long limit, const run_result& r, const std::string& file,
                  const std::string& whole_output, int loader_alone) {
  sweep_point point{limit, std::nullopt, ""};
  if (r.signal != 0 && r.signal == loader_alone && r.out.empty() && r.err.empty() &&
      (!program.is_register || file == original)) {
    point.ended = outcome::refused_by_the_system;
  } else if (r.timed_out || r.signal != 0) {
    point.problem = r.timed_out ? "ran past its time" : "ended by signal " + std::to_string(r.signal);
  } else if (r.exit_status == 127) {
    if (!r.out.empty() || r.err.empty() || r.err.back() != '\n') {
      point.problem = "status 127 without the loader's message alone: out " + starts(r.out) + ", err " + starts(r.err);
    } else if (program.is_register && file != original) {
      point.problem = "the data file changed, though the program never started";
    } else {
      point.ended = outcome::loader_failed;
    }
  } else if (r.exit_status == 2 && program.is_register) {
    if (r.err != no_table_line || r.out != register_until_pick) {
      point.problem = "status 2: want the table's line and the dialogue without table and filter; err " +
                      starts(r.err) + ", out of " + std::to_string(r.out.size()) + " bytes";
    } else if (!file_holds(file, original, {typed_person})) {
      point.problem = "status 2: the data file does not hold the person typed after its records";
    } else {
      point.ended = outcome::table_failed;
    }
  } else if (r.exit_status == 0) {
    if (!r.err.empty() || r.out != whole_output) {
      point.problem = "status 0 with err " + starts(r.err) + ", out of " + std::to_string(r.out.size()) +
                      " bytes, want " + std::to_string(whole_output.size());
    } else if (program.is_register && !file_holds(file, original, {typed_person})) {
      point.problem = "the data file does not hold the person typed after its records";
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

// How the plain C program (one line through stdio, four functions of libm)
// fares at one limit.
struct c_program_point {
  bool ran = false;  // it wrote its line and ended with status 0
};

std::vector<c_program_point> sweep_the_c_program(const limit_kind& kind, const std::vector<long long>& limits) {
  std::vector<c_program_point> points(limits.size());
  for_every_limit(limits, [&](std::size_t k, long long limit, const temporary_directory&) {
    const run_result r =
        run_program({.argv = {C_PROGRAM_PATH}, .limits = {fixed_limit(kind.resource, static_cast<rlim_t>(limit))}});
    points[k] = {r.exit_status == 0 && !r.out.empty()};
  });
  return points;
}

std::vector<sweep_point> sweep(const limit_kind& kind, const program_case& program, const std::string& whole_output,
                               const std::vector<long long>& limits) {
  std::vector<sweep_point> points(limits.size());
  for_every_limit(limits, [&](std::size_t k, long long limit, const temporary_directory& dir) {
    write_file(dir.file("inform.dat"), original);
    const run_result r = run_program({.argv = {program.path},
                                      .input = test_support::input_text{program.input},
                                      .working_directory = dir.path(),
                                      .limits = {fixed_limit(kind.resource, static_cast<rlim_t>(limit))}});
    const int loader_alone = r.signal != 0 ? loader_signal(kind, program.path, limit, dir.path()) : 0;
    points[k] = judge(program, limit, r, read_file(dir.file("inform.dat")), whole_output, loader_alone);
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

// The smallest limit at which the plain C program runs, in KiB, or -1.
long long smallest_for_the_c_program(const std::vector<long long>& limits,
                                     const std::vector<c_program_point>& c_program) {
  for (std::size_t k = 0; k < limits.size(); ++k) {
    if (c_program[k].ran) {
      return limits[k] / kib;
    }
  }
  return -1;
}

void sweep_both_programs(const limit_kind& kind) {
  const std::vector<long long> limits = limits_of_the_sweep(kind);
  const std::vector<c_program_point> c_program = sweep_the_c_program(kind, limits);
  const program_case programs[] = {
      {"complexcalc", MEMORY_SWEEP_COMPLEXCALC_PATH, calculator_input, false},
      {"personreg", MEMORY_SWEEP_PERSONREG_PATH, typed_input(typed_person, "n\n") + "1\n" + everybody, true},
  };
  for (const program_case& program : programs) {
    SCOPED_TRACE(program.name);
    // What a whole run writes, from a run without a limit (the register's is
    // spelled out: it is the one that has a phase of its own to fail).
    temporary_directory dir;
    write_file(dir.file("inform.dat"), original);
    const run_result free_run = run_program(
        {.argv = {program.path}, .input = test_support::input_text{program.input}, .working_directory = dir.path()});
    ASSERT_EQ(free_run.exit_status, 0) << free_run.err;
    const std::string whole_output = program.is_register ? register_until_pick + register_after_pick : free_run.out;
    ASSERT_EQ(free_run.out, whole_output);

    const std::vector<sweep_point> points = sweep(kind, program, whole_output, limits);
    std::optional<outcome> highest_so_far;
    for (const sweep_point& p : points) {
      SCOPED_TRACE(std::string("a ") + kind.what + " limit of " + std::to_string(p.limit / kib) + " KiB");
      ASSERT_EQ(p.problem, "");
      // The outcomes come in the order of the memory they need: what runs at
      // one limit runs at every larger one.
      EXPECT_TRUE(!highest_so_far || phase_of(*p.ended) >= phase_of(*highest_so_far))
          << name_of(*p.ended) << " after " << name_of(*highest_so_far) << " at a smaller limit";
      highest_so_far = std::max(*p.ended, highest_so_far.value_or(*p.ended));
    }
    EXPECT_EQ(highest_so_far, outcome::whole_run)
        << "no limit up to " << kind.highest / kib << " KiB lets a whole run through";
    if (program.is_register) {
      EXPECT_NE(smallest(points, outcome::table_failed), -1)
          << "no limit reaches the table's own path: something the register allocates before it takes the "
             "memory first";
    }
    const long long table_fails = smallest(points, outcome::table_failed);
    std::cout << kind.what << " limit: " << program.name << ": a whole run from "
              << smallest(points, outcome::whole_run) << " KiB";
    if (table_fails != -1) {
      std::cout << "; the table's own failure from " << table_fails << " KiB";
    }
    std::cout << "\n";
  }
  std::cout << kind.what << " limit: a plain C program runs from " << smallest_for_the_c_program(limits, c_program)
            << " KiB\n";
}

TEST(memory_limit, every_data_size_limit_ends_a_run_with_a_status_and_its_line_never_by_a_signal) {
  if (test_support::runs_under_emulator) {
    GTEST_SKIP() << "under a user-mode emulator the limit bounds the emulator's own memory, not the program's";
  }
  sweep_both_programs(data_size);
}

// As `ulimit -v` sets it: the loader maps the libraries, the programs their
// streams' blocks and the table, each within the limit or not at all.
TEST(memory_limit, every_address_space_limit_ends_a_run_with_a_status_and_its_line_never_by_a_signal) {
  if (test_support::runs_under_emulator) {
    GTEST_SKIP() << "under a user-mode emulator the limit bounds the emulator's own memory, not the program's";
  }
  sweep_both_programs(address_space);
}

// The longest numbers the reading takes apart: more significant digits than
// it keeps (12,000), an exponent that needs the long division, one that
// needs the long product, and the subnormal edge.
const std::string long_calculator_input =
    "1 2 3 4\n0." + std::string(20000, '7') + "e-4000 -" + std::string(15000, '9') + "e300\n1e-4950 2.5\n5 6 7 8\n3\n";

// Both programs need no more stack than any program here: under `ulimit -s
// 64` they run whole on the longest inputs of the tests, the same as
// without a limit (their buffers and the long numbers' scratch are in
// static storage).
TEST(memory_limit, a_stack_of_64_kib_runs_both_programs_whole_on_the_longest_inputs) {
  if (test_support::runs_under_emulator) {
    GTEST_SKIP() << "under a user-mode emulator the program runs on the emulator's own stack, not under the limit";
  }
  const program_case programs[] = {
      {"complexcalc", MEMORY_SWEEP_COMPLEXCALC_PATH, long_calculator_input, false},
      {"personreg", MEMORY_SWEEP_PERSONREG_PATH, typed_input(typed_person, "n\n") + "1\n" + everybody, true},
  };
  for (const program_case& program : programs) {
    SCOPED_TRACE(program.name);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), original);
    const run_result free_run = run_program(
        {.argv = {program.path}, .input = test_support::input_text{program.input}, .working_directory = dir.path()});
    ASSERT_EQ(free_run.exit_status, 0) << free_run.err;
    write_file(dir.file("inform.dat"), original);
    const run_result small = run_program({.argv = {program.path},
                                          .input = test_support::input_text{program.input},
                                          .working_directory = dir.path(),
                                          .limits = {fixed_limit(RLIMIT_STACK, 64 * kib)}});
    EXPECT_EQ(small.signal, 0);
    EXPECT_EQ(small.exit_status, 0) << small.err;
    EXPECT_EQ(small.err, "");
    EXPECT_EQ(small.out, free_run.out);
    if (program.is_register) {
      EXPECT_TRUE(file_holds(read_file(dir.file("inform.dat")), original, {typed_person}));
    }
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
