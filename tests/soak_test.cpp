// A seeded soak of both programs: hundreds to thousands of random dialogues,
// each the built program itself, detached from any terminal, with a time
// limit.
//
// The inputs mix random bytes with numbers in every syntax (signs, octal,
// hexadecimal, huge and tiny values, exponents, thousands of digits), names
// of every length, every kind of continue answer, picks and ranges, and are
// often cut off anywhere. The register runs on a random starting data file:
// none at all, empty, whole records, random bytes, short tails, names with no
// zero byte, lengths where the record count wraps.
//
// A run fails the test when it ends by a signal, runs past its time limit,
// writes a sanitizer report, ends with a status the program never gives, or
// leaves a data file whose original bytes changed or whose growth is not a
// whole number of records (or that was created where none existed).
//
// The number of dialogues per program follows from the CPUs the test may use
// and from how fast the build runs (natively, under a sanitizer, under an
// emulator), so that the soak takes about the same time everywhere, well
// inside its time limit on two CPUs; at most 2500. Every kind of case is in
// every size: the kind of starting data file and whether an input is random
// bytes go by the dialogue's number, the rest by the seed.
//
// SOAK_DIALOGUES sets the number of dialogues per program instead,
// SOAK_SEED the seed (default 20240611), SOAK_THREADS the parallel runs
// (default: four per usable CPU, at most 8). Dialogue i of a seed is the
// same whatever the thread count.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run_conditions.hpp"
#include "tests/support/spawn.hpp"

namespace {

using test_support::temporary_directory;

// ---------------------------------------------------------------------------
// Running a program

using outcome = test_support::run_result;

// Runs `path` in `directory`, detached from any terminal (the test's threads
// may run programs side by side).
outcome run_detached(const char* path, const std::string& directory, const std::string& input,
                     std::chrono::milliseconds limit) {
  return test_support::run_program(
      {.argv = {path}, .input = test_support::input_text{input}, .working_directory = directory, .time_limit = limit});
}

// ---------------------------------------------------------------------------
// Random dialogues

// Draws every choice from one seeded engine. The parts of a text are drawn
// in order (an initializer list is evaluated left to right, a chain of + is
// not), so a seed makes the same dialogues with every compiler.
class generator {
 public:
  // `index` is the dialogue's number: the kinds that every soak must hold
  // (see kind_of) go by it.
  generator(std::uint64_t seed, std::uint64_t index) : gen_(seed), index_(index) {}

  std::size_t below(std::size_t n) { return static_cast<std::size_t>(gen_() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  char any_byte() { return static_cast<char>(gen_() & 0xFFu); }
  std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) {
      c = any_byte();
    }
    return s;
  }
  template <class T>
  T pick(const std::vector<T>& choices) {
    return choices[below(choices.size())];
  }
  std::string digits(std::size_t n, int base = 10) {
    static constexpr char all[] = "0123456789abcdefABCDEF";
    std::string s;
    for (std::size_t k = 0; k < n; ++k) {
      s += base == 16 ? all[below(22)] : static_cast<char>('0' + below(static_cast<std::size_t>(base)));
    }
    return s;
  }

  static std::string join(std::initializer_list<std::string> parts) {
    std::string all;
    for (const std::string& part : parts) {
      all += part;
    }
    return all;
  }

  std::string sign() { return pick<std::string>({"", "", "", "-", "+"}); }

  // A whole number in any of the syntaxes a reader may meet, or something
  // that is almost one.
  std::string whole_number() {
    switch (below(12)) {
      case 0:
        return join({sign(), std::to_string(below(100))});
      case 1:
        return join({sign(), std::to_string(gen_() % 100000)});
      case 2:
        return join({sign(), pick<std::string>({"0x", "0X"}), digits(1 + below(10), 16)});
      case 3:
        return join({sign(), "0", digits(1 + below(12), 8)});
      case 4:
        return pick<std::string>({"2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295",
                                  "4294967296", "32767",      "32768",       "-32768",      "-32769",
                                  "65535",      "65536",      "70000",       "40000",       "683",
                                  "684",        "1365",       "1366",        "0",           "-0",
                                  "08",         "09",         "0x",          "0xg",         "00000000000000000000001"});
      case 5:
        return join({sign(), digits(10 + below(60))});
      case 6:
        return pick<std::string>({"+", "-", "- 5", "+-1", "--1", "x", "abc", "1.5", ".", "y", "\x7f"});
      case 7:
        return bytes(1 + below(4));
      default:
        return join({sign(), std::to_string(below(40))});
    }
  }

  // A floating number in any syntax, huge, tiny or long, or a near miss.
  std::string float_number() {
    switch (below(11)) {
      case 0:
        return join({sign(), std::to_string(below(1000)), ".", digits(below(8))});
      case 1:
        return join({sign(), ".", digits(1 + below(8))});
      case 2:
        return join({sign(), digits(1 + below(3)), pick<std::string>({"e", "E"}), sign(), digits(1 + below(4))});
      case 3:
        return pick<std::string>(
            {"1e5000", "-1e5000", "1e-50",   "-1e-50", "3.4028235e38", "3.4028236e38", "-3.5e38",  "1.17549435e-38",
             "1e-45",  "7e-46",   "1.4e-45", "-0",     "-0.0",         "16777215",     "16777216", "999999.5",
             "0.0001", "1e-05",   "100.1",   "5.",     "0x1F",         "0x1p3",        "inf",      "-inf",
             "nan",    "1e",      "1e+",     "1.e5",   ".e5"});
      case 4:
        return join({sign(), digits(1 + below(40)), ".", digits(below(40)), "e", sign(), digits(1 + below(6))});
      case 5:
        // Thousands of digits, past the digits a conversion keeps exactly.
        return join({sign(), "0.", std::string(below(200), '0'), digits(below(13000)), "e", sign(),
                     std::to_string(below(400))});
      case 6:
        return whole_number();
      case 7:
        return bytes(1 + below(3));
      default:
        return join({sign(), std::to_string(below(100)), ".", digits(1 + below(3))});
    }
  }

  std::string separator() {
    switch (below(10)) {
      case 0:
        return "\n";
      case 1:
        return "\t";
      case 2:
        return "\r\n";
      case 3:
        return pick<std::string>({"\v", "\f", "  ", "\n\n\n", " \n "});
      case 4:
        return chance(50) ? "" : bytes(1);
      default:
        return " ";
    }
  }

  // Ends the input anywhere, now and then.
  std::string maybe_cut(std::string input) {
    if (!input.empty() && chance(35)) {
      input.resize(below(input.size() + 1));
      ++cuts;
    }
    return input;
  }

  std::string calculator_input() {
    std::string in;
    if (kind_of(random_input_every) == 0) {
      return maybe_cut(bytes(below(400)));
    }
    for (int part = 0; part < 4; ++part) {
      in += join({whole_number(), separator()});
    }
    for (int part = 0; part < 4; ++part) {
      in += join({float_number(), separator()});
    }
    for (int part = 0; part < 4; ++part) {
      in += join({whole_number(), separator()});
    }
    const std::size_t answers = 1 + below(4);
    for (std::size_t k = 0; k < answers; ++k) {
      in += join({pick<std::string>({"1", "2", "3", "3", "0", "4", "-1", "x", "+", "0x3", "03", "65539", ""}),
                  separator(), chance(30) ? join({whole_number(), "\n"}) : ""});
    }
    return maybe_cut(in);
  }

  std::string name_line() {
    const std::size_t length = pick<std::size_t>({0, 1, 2, 7, 20, 38, 39, 40, 41, 45, 60, 200});
    std::string name;
    for (std::size_t k = 0; k < length; ++k) {
      name += chance(90) ? static_cast<char>(' ' + below(95)) : any_byte();
    }
    std::replace(name.begin(), name.end(), '\n', 'n');
    if (chance(97)) {
      name += "\n";
    }
    return name;
  }

  std::string register_input() {
    std::string in;
    if (kind_of(random_input_every) == 0) {
      return maybe_cut(bytes(below(600)));
    }
    const std::size_t persons = below(7);
    for (std::size_t p = 0; p < persons; ++p) {
      in += name_line();
      for (int part = 0; part < 4; ++part) {
        in += join({chance(93) ? std::to_string(below(3000)) : whole_number(), separator()});
      }
      in += p + 1 < persons ? pick<std::string>({"y\n", "y\n", "y\n", "yes\n", " \n y\n", "y"})
                            : pick<std::string>({"n\n", "Y\n", "N\n", "no\n", "\n\nx\n", "y", "\x01", ""});
    }
    in += join({chance(70) ? std::to_string(below(30)) : whole_number(), separator()});
    for (int bound = 0; bound < 6; ++bound) {
      in += join({chance(85) ? std::to_string(static_cast<int>(below(4000)) - 5) : whole_number(), separator()});
    }
    return maybe_cut(in);
  }

  std::string random_record() {
    std::string r;
    const std::size_t name = below(41);
    for (std::size_t k = 0; k < 40; ++k) {
      r += k < name ? static_cast<char>(' ' + below(95)) : (k == name ? '\0' : any_byte());
    }
    r += bytes(8);
    return r;
  }

  // A starting data file; false when there is to be none.
  bool data_file(std::string& file) {
    switch (kind_of(data_file_kinds)) {
      case 0:
        return false;
      case 1:
        file.clear();
        return true;
      case 2:
        file = bytes(below(5000));
        return true;
      case 3:
        file = bytes(pick<std::size_t>({65535, 65536, 65568, 65520, 65519, 32784, 32736}));
        return true;
      case 4:
        file.clear();
        for (std::size_t k = pick<std::size_t>({682, 683, 684, 700, 1365, 1366}); k > 0; --k) {
          file += random_record();
        }
        return true;
      case 5:
        file = bytes(40 * (1 + below(3)));  // names that rarely hold a zero byte
        return true;
      default:
        file.clear();
        for (std::size_t k = below(12); k > 0; --k) {
          file += random_record();
        }
        file += bytes(chance(40) ? below(48) : 0);  // a short tail
        return true;
    }
  }

  std::size_t cuts = 0;

  // One input in this many is random bytes; there are this many kinds of
  // starting data file (the last six alike: a few whole records).
  static constexpr std::uint64_t random_input_every = 20;
  static constexpr std::uint64_t data_file_kinds = 12;
  // The smallest soak that holds every kind: every kind of data file with
  // each of its few sizes, and random inputs among them.
  static constexpr std::uint64_t fewest_dialogues = data_file_kinds * random_input_every;

 private:
  // Kind k of `kinds` for this dialogue: the dialogues 0 to kinds-1 take
  // each kind once, and so on, each kind as often as a random draw gives it.
  std::uint64_t kind_of(std::uint64_t kinds) const { return index_ % kinds; }

  std::mt19937_64 gen_;
  std::uint64_t index_;
};

// ---------------------------------------------------------------------------
// The soak

std::uint64_t environment_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  return std::strtoull(text, nullptr, 10);
}

std::string describe(const outcome& o) {
  std::string what;
  if (o.timed_out) {
    what += "ran past its time limit; ";
  }
  if (o.signal != 0) {
    what += std::string("ended by signal ") + strsignal(o.signal) + "; ";
  }
  if (test_support::sanitizer_report(o.err)) {
    what += "sanitizer report: " + o.err.substr(0, 2000) + "; ";
  }
  return what;
}

// Printable text of the first bytes of an input, for a report.
std::string shown(const std::string& bytes) {
  std::string text;
  for (const char c : bytes.substr(0, 300)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127 && c != '\\') {
      text += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", u);
      text += escape;
    }
  }
  return text + (bytes.size() > 300 ? "..." : "");
}

// A count the soak's threads add to. Under a lock rather than a 64-bit
// atomic, which 32-bit machines such as armel and mipsel only have through
// libatomic.
class tally {
 public:
  tally& operator+=(std::uint64_t n) {
    const std::lock_guard<std::mutex> hold(lock_);
    value_ += n;
    return *this;
  }
  std::uint64_t value() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return value_;
  }
  friend std::ostream& operator<<(std::ostream& out, const tally& t) { return out << t.value(); }

 private:
  mutable std::mutex lock_;
  std::uint64_t value_ = 0;
};

struct totals {
  tally dialogues;
  tally input_bytes;
  tally cut_inputs;
  tally data_files;
  tally data_bytes;
  tally records_appended;
  std::mutex lock;
  std::vector<std::string> failures;

  void fail(const std::string& what) {
    const std::lock_guard<std::mutex> hold(lock);
    failures.push_back(what);
  }
};

constexpr auto time_limit = std::chrono::seconds(30);

void soak_calculator(std::uint64_t seed, std::uint64_t index, const std::string& directory, totals& t) {
  generator g(seed * 1'000'003 + index, index);
  const std::string input = g.calculator_input();
  const outcome o = run_detached(COMPLEXCALC_PATH, directory, input, time_limit);
  std::string what = describe(o);
  if (o.exit_status != 0 && o.exit_status != 1 && o.signal == 0 && !o.timed_out) {
    what += "exit status " + std::to_string(o.exit_status) + "; ";
  }
  if (!what.empty()) {
    t.fail("complexcalc dialogue " + std::to_string(index) + ": " + what + "input: " + shown(input));
  }
  t.dialogues += 1;
  t.input_bytes += input.size();
  t.cut_inputs += g.cuts;
}

void soak_register(std::uint64_t seed, std::uint64_t index, const std::string& directory, totals& t) {
  generator g(seed * 1'000'003 + index + 0x9E3779B97F4A7C15ull, index);
  std::string original;
  const bool has_file = g.data_file(original);
  const std::string input = g.register_input();
  const std::string path = directory + "/inform.dat";
  ::unlink(path.c_str());
  if (has_file) {
    test_support::write_file(path, original);
  }
  const outcome o = run_detached(PERSONREG_PATH, directory, input, time_limit);
  std::string what = describe(o);
  // With a data file the run ends with 0, or with 1 where the input ended
  // inside a person (and a line says so); without one, with 1.
  const bool ended_inside_a_person =
      o.err.find("personreg: the input ended inside a person; the person was not saved\n") != std::string::npos;
  const int want_status = has_file && !ended_inside_a_person ? 0 : 1;
  if (o.signal == 0 && !o.timed_out && o.exit_status != want_status) {
    what += "exit status " + std::to_string(o.exit_status) + "; ";
  }
  if (!has_file) {
    if (test_support::file_exists(path)) {
      what += "the data file was created; ";
    }
  } else {
    const std::string after = test_support::read_file(path);
    if (after.size() < original.size() || after.compare(0, original.size(), original) != 0) {
      what += "the original bytes of the data file changed; ";
    } else if ((after.size() - original.size()) % 48 != 0) {
      what += "the data file grew by " + std::to_string(after.size() - original.size()) + " bytes, not whole records; ";
    } else {
      t.records_appended += (after.size() - original.size()) / 48;
    }
    t.data_files += 1;
    t.data_bytes += original.size();
  }
  if (!what.empty()) {
    t.fail("personreg dialogue " + std::to_string(index) + " (data file of " +
           (has_file ? std::to_string(original.size()) + " bytes" : std::string("none")) + "): " + what +
           "input: " + shown(input));
  }
  t.dialogues += 1;
  t.input_bytes += input.size();
  t.cut_inputs += g.cuts;
}

// The soak's size: the dialogues a CPU runs in a few seconds in this kind of
// build, so that the soak takes about as long in every build and stays far
// inside its time limit on two CPUs (the rates measured are in
// docs/testing.md).
std::uint64_t dialogues_per_program(unsigned cpus) {
  const std::uint64_t per_cpu = test_support::runs_under_emulator    ? 120
                                : test_support::runs_under_sanitizer ? 400
                                                                     : 1250;
  return std::clamp<std::uint64_t>(per_cpu * cpus, generator::fewest_dialogues, 2500);
}

TEST(soak, random_dialogues_end_cleanly_and_keep_the_data_file_whole) {
  const unsigned cpus = test_support::usable_cpus();
  const std::uint64_t per_program = environment_number("SOAK_DIALOGUES", dialogues_per_program(cpus));
  const std::uint64_t seed = environment_number("SOAK_SEED", 20240611);
  // Each run spends most of its time starting and ending a process, not on a
  // CPU: four runs to a CPU keep the CPUs busy.
  const auto threads = static_cast<unsigned>(environment_number("SOAK_THREADS", std::min(8u, 4 * cpus)));

  totals t;
  std::atomic<std::size_t> next{0};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&] {
      const temporary_directory directory;
      for (std::uint64_t job = next++; job < 2 * per_program; job = next++) {
        try {
          if (job % 2 == 0) {
            soak_calculator(seed, job / 2, directory.path(), t);
          } else {
            soak_register(seed, job / 2, directory.path(), t);
          }
        } catch (const std::exception& e) {
          t.fail(std::string("dialogue ") + std::to_string(job / 2) + ": " + e.what());
        }
      }
    });
  }
  for (std::thread& w : workers) {
    w.join();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::cout << "soak (seed " << seed << "): " << t.dialogues << " dialogues (" << per_program << " per program) in "
            << seconds << " s on " << threads << " threads; " << t.input_bytes << " bytes of input, " << t.cut_inputs
            << " inputs cut short; " << t.data_files << " data files of " << t.data_bytes << " bytes in all, "
            << t.records_appended << " records appended; " << t.failures.size() << " failures\n";
  EXPECT_EQ(t.dialogues.value(), 2 * per_program);
  for (std::size_t k = 0; k < t.failures.size() && k < 20; ++k) {
    ADD_FAILURE() << t.failures[k];
  }
  EXPECT_TRUE(t.failures.empty()) << t.failures.size() << " dialogues failed";
}

}  // namespace
