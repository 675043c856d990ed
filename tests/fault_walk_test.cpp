// Every system call of representative runs of both programs, failed in
// turn through the fault seam of their test-only builds (fault_seam/ in the
// build folder; tests/support/fault_plan.hpp).
//
// Each run (the calculator's three operations, the register appending two
// persons to a file of three records, then listing, picking, the table and
// the filter; on pipes and on a pseudo-terminal) is recorded once without a
// fault. Then each recorded call is made to fail with every errno class of
// its kind, one at a time, as the table `expected_outcomes` says: a class
// that cannot happen at a site is left out there, with the reason. A fault
// that opens a path the clean run never takes (a read or write that must
// wait, a short write to the data file, a lock another holds, the data file
// replaced) is followed by the calls of that path, each failed in turn too.
//
// Every run must end by itself, by no signal; a failure that changes what
// the user sees or what is saved is reported on standard error with the
// system's reason and a status that is not 0; a retried or waited-for fault
// changes nothing at all; the data file keeps its three records, followed
// only by whole records of the persons typed, each once at most, and every
// person not reported lost is there; standard output is the run's own or a
// prefix of it, unless the fault was on what the dialogue reads or on the
// output itself; and on the terminal the mode is as before.
//
// Below the walk, faults planned one by one (planned_faults_...): each row
// a few steps found in the record of the run planned up to them, for the
// cases a walk of single faults does not reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/calculator_transcript.hpp"
#include "tests/support/fault_plan.hpp"
#include "tests/support/files.hpp"
#include "tests/support/pseudo_terminal.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/support/register_records.hpp"
#include "tests/support/register_transcript.hpp"
#include "tests/support/run_conditions.hpp"
#include "tests/support/spawn.hpp"
#include "tests/support/terminal_modes.hpp"

#ifdef TESTS_RUN_UNDER_SANITIZER
// The walk starts thousands of programs on a terminal, each forked from
// this process: a small quarantine of freed memory keeps this process, and
// so each fork, small.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }
#endif

namespace {

using namespace std::chrono_literals;
namespace calculator_transcript = test_support::calculator_transcript;
namespace regt = test_support::register_transcript;
using test_support::entry;
using test_support::milliseconds;
using test_support::read_file;
using test_support::recorded_call;
using test_support::run_result;
using test_support::temporary_directory;
using test_support::write_file;

// ---- the runs ----------------------------------------------------------------

const std::vector<entry> stored = {
    {"First Stored", 20, 1, 1, 2001}, {"Second Stored", 30, 2, 2, 1992}, {"Third Stored", 40, 3, 3, 1983}};
const std::vector<entry> typed = {{"Ann Lee", 30, 1, 2, 1990}, {"Dora Quist", 44, 7, 7, 1979}};

std::vector<entry> stored_then_typed() {
  std::vector<entry> all = stored;
  all.insert(all.end(), typed.begin(), typed.end());
  return all;
}

// One run of a program: what is typed, in phases (the answers before the
// first key wait, between the waits, after them). On a pipe everything comes
// at once; on the terminal each line is typed when the program sleeps in a
// read of its input, so that nothing is typed ahead of a key wait (which
// discards it) and the echo stands where a user's would.
struct scenario {
  const char* name;
  const char* program;
  bool register_run;  // works on inform.dat
  bool on_terminal;
  std::vector<std::string> phases;
  std::string expected_output;  // on a pipe; on the terminal the transcript differs by the echo
};

std::string register_expected_output() {
  const std::vector<entry> all = stored_then_typed();
  return regt::typed(2) + regt::listing(all) + regt::pick(all.size(), regt::row(all[1])) + regt::table(all) +
         regt::range_prompts + regt::rows(all);
}

std::vector<scenario> make_scenarios() {
  const std::vector<std::string> register_phases = {
      regt::typed_input(typed[0], "y\n") + regt::typed_input(typed[1], "n\n"), "2\n", regt::everybody};
  std::vector<scenario> all;
  const struct {
    const char* name;
    const char* choice;
    std::string result;
  } operations[] = {{"add", "1\n", calculator_transcript::added},
                    {"subtract", "2\n", calculator_transcript::subtracted},
                    {"multiply", "3\n", calculator_transcript::multiplied}};
  for (const auto& op : operations) {
    all.push_back({op.name,
                   FAULT_SEAM_COMPLEXCALC_PATH,
                   false,
                   false,
                   {calculator_transcript::operands + op.choice},
                   calculator_transcript::echoed + calculator_transcript::menu + op.result});
  }
  all.push_back({"register", FAULT_SEAM_PERSONREG_PATH, true, false, register_phases, register_expected_output()});
  // The terminal runs need a pseudo-terminal; where the machine gives none
  // (no devpts, as in a bare chroot), the walk keeps the runs on pipes.
  if (const std::string& why_no_pty = test_support::why_no_pseudo_terminal(); !why_no_pty.empty()) {
    std::cout << "[  NOTE    ] the runs on a terminal are left out: " << why_no_pty << "\n";
    return all;
  }
  all.push_back({"multiply on a terminal",
                 FAULT_SEAM_COMPLEXCALC_PATH,
                 false,
                 true,
                 {calculator_transcript::operands + "3\n"},
                 ""});
  all.push_back({"register on a terminal", FAULT_SEAM_PERSONREG_PATH, true, true, register_phases, ""});
  return all;
}

// How one run ended.
struct outcome {
  run_result result;
  std::string data_file;      // after the run
  bool mode_restored = true;  // on the terminal: the mode as before
  std::vector<recorded_call> calls;
};

// The line of the state of process `pid` from /proc: 'S' while it sleeps.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// The end of a record as the program writes it: the calls so far and the
// last one, read on from where the last look ended.
class record_tail {
 public:
  explicit record_tail(std::string path) : path_(std::move(path)) {}
  // Reads what was added; true when there was something.
  bool update() {
    if (!in_.is_open()) {
      in_.open(path_);
      if (!in_.is_open()) {
        return false;
      }
    }
    in_.clear();
    bool grew = false;
    std::string piece;
    while (std::getline(in_, piece)) {
      if (in_.eof()) {
        partial_ += piece;  // a line still being written
        break;
      }
      last_ = partial_ + piece;
      partial_.clear();
      ++count_;
      grew = true;
    }
    return grew;
  }
  std::size_t count() const { return count_; }
  const std::string& last() const { return last_; }

 private:
  std::string path_;
  std::ifstream in_;
  std::string partial_;
  std::string last_;
  std::size_t count_ = 0;
};

// The time one run may take before it counts as a hang.
milliseconds run_limit() {
  if (test_support::runs_under_emulator) {
    return 60'000ms;
  }
  return test_support::runs_under_sanitizer ? 30'000ms : 15'000ms;
}

// Runs `s` in `dir` with `plan`, recording its calls.
outcome run_scenario(const scenario& s, const temporary_directory& dir, const std::string& plan) {
  const std::string record = dir.file("calls");
  std::vector<std::string> argv = {"/usr/bin/env", std::string(test_support::plan_variable) + "=" + plan,
                                   std::string(test_support::record_variable) + "=" + record, s.program};
  outcome o;
  const auto data_file = [&] { return s.register_run ? read_file(dir.file("inform.dat")) : std::string(); };
  if (!s.on_terminal) {
    std::string input;
    for (const std::string& phase : s.phases) {
      input += phase;
    }
    o.result = test_support::run_program({.argv = argv,
                                          .input = test_support::input_text{input},
                                          .working_directory = dir.path(),
                                          .time_limit = run_limit()});
    o.data_file = data_file();
    o.calls = test_support::read_call_record(record);
    return o;
  }
  test_support::pty_session session({.argv = argv, .working_directory = dir.path(), .time_limit = run_limit()});
  // Types the next line when the program sleeps in a read of standard
  // input, a key when it sleeps in a read of the terminal (the key wait);
  // the end of input (Ctrl-D on an empty line) once the lines are used up.
  std::vector<std::string> lines;
  for (const std::string& phase : s.phases) {
    for (std::size_t at = 0; at < phase.size();) {
      const std::size_t end = std::min(phase.find('\n', at), phase.size() - 1);
      lines.push_back(phase.substr(at, end + 1 - at));
      at = end + 1;
    }
  }
  std::size_t next_line = 0;
  std::size_t acted_at = static_cast<std::size_t>(-1);
  const auto deadline = std::chrono::steady_clock::now() + run_limit();
  record_tail tail(record);
  for (;;) {
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(session.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid != 0) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      break;
    }
    session.wait_for([] { return false; }, 2ms);
    // Asleep, and still in the call the record ends with. The state is asked
    // first: every call is recorded before it is made, so a record read
    // after the sleep was seen holds the call slept in, or has grown (and
    // the next round looks again). Read the other way round, a call recorded
    // between the two would be missed, and a key typed for a read of the
    // data file that came before it.
    if (process_state(session.pid()) != 'S' || tail.update() || tail.count() == acted_at) {
      continue;
    }
    const std::size_t count = tail.count();
    std::istringstream fields(tail.last());
    std::string entry;
    int fd = -1;
    fields >> entry >> fd;
    if ((entry == "read" || entry == "wait_until_ready") && fd == 0) {
      session.write(next_line < lines.size() ? lines[next_line++] : std::string("\x04"));
      acted_at = count;
    } else if (entry == "read" && fd > 2) {
      session.write("k");
      acted_at = count;
    }
  }
  o.result = session.wait_for_exit(run_limit());
  o.mode_restored = test_support::same_mode(session.terminal_mode(), session.initial_mode());
  o.data_file = data_file();
  o.calls = test_support::read_call_record(record);
  return o;
}

void prepare(const scenario& s, const temporary_directory& dir) {
  if (s.register_run) {
    write_file(dir.file("inform.dat"), test_support::records(stored));
    write_file(dir.file("replacement"), test_support::records(stored));
  }
}

// ---- what each call is, and what may fail it ---------------------------------

enum class kind {
  read,
  write,
  open,
  close,
  lock,
  lseek,
  fstat,
  stat,
  ftruncate,
  terminal,
  wait,
  isatty,
  fcntl,
  sigaction,
  getrlimit,
  memory
};

// Where a call works: the standard descriptors, the placeholder of a closed
// one, the data file while persons are appended (with the calls on its
// name), the checks of each open of it (that it is a regular file, made
// blocking), while it is counted and listed, at the pick (and the table
// after it, on the same stream), and the terminal of the key wait.
enum class site {
  none,
  standard_input,
  standard_output,
  standard_error,
  placeholder,
  data_append,
  data_open,
  data_read,
  data_pick,
  terminal
};

// The class of a short count, beside the errno classes.
constexpr int short_count = -1;

kind kind_of(const std::string& entry) {
  static const std::map<std::string, kind> kinds = {
      {"read", kind::read},
      {"write", kind::write},
      {"open", kind::open},
      {"open_above_standard", kind::open},
      {"close", kind::close},
      {"try_lock_whole_file", kind::lock},
      {"lock_whole_file", kind::lock},
      {"unlock_whole_file", kind::lock},
      {"lseek", kind::lseek},
      {"identify_open_file", kind::fstat},
      {"file_size", kind::fstat},
      {"identify_path", kind::stat},
      {"working_directory_takes_files", kind::stat},
      {"ftruncate", kind::ftruncate},
      {"tcgetattr", kind::terminal},
      {"tcsetattr", kind::terminal},
      {"poll_for_input", kind::wait},
      {"wait_until_ready", kind::wait},
      {"closed_standard_descriptors", kind::wait},
      {"pause_for", kind::wait},
      {"is_terminal", kind::isatty},
      {"make_blocking", kind::fcntl},
      {"ignore_signal", kind::sigaction},
      {"file_size_limit", kind::getrlimit},
      {"map_memory", kind::memory},
  };
  const auto found = kinds.find(entry);
  if (found == kinds.end()) {
    ADD_FAILURE() << "a call the walk does not know: " << entry << " (add it to kind_of and expected_outcomes)";
    return kind::wait;
  }
  return found->second;
}

const char* kind_name(kind k) {
  static const char* const names[] = {"read",      "write",  "open",  "close",     "lock",
                                      "lseek",     "fstat",  "stat",  "ftruncate", "tcgetattr/tcsetattr",
                                      "the waits", "isatty", "fcntl", "sigaction", "getrlimit",
                                      "mmap"};
  return names[static_cast<int>(k)];
}

// The errno classes a call of each kind can meet.
std::vector<int> classes_of(kind k) {
  switch (k) {
    case kind::read:
      return {EIO, EINTR, EAGAIN, short_count};
    case kind::write:
      return {EIO, ENOSPC, EFBIG, EDQUOT, EINTR, EAGAIN, short_count};
    case kind::open:
      return {EACCES, EMFILE, ENFILE, EINTR};
    case kind::close:
      return {EIO, EINTR};
    case kind::lock:
      return {ENOLCK, EINTR, EDEADLK, EAGAIN};
    case kind::lseek:
    case kind::fstat:
    case kind::stat:
      return {EIO};
    case kind::ftruncate:
      return {EIO, EPERM, EINTR};
    case kind::terminal:
      return {EIO, EINTR};
    case kind::wait:
      return {EINTR, ENOMEM};
    case kind::isatty:
      return {EIO};
    case kind::fcntl:
    case kind::sigaction:
    case kind::getrlimit:
      return {EINVAL};
    case kind::memory:
      return {ENOMEM};
  }
  return {};
}

std::string class_name(int error) {
  if (error == short_count) {
    return "short count";
  }
  if (error == 0) {
    return "the data file replaced";  // the path walked after a rename
  }
  const char* name = strerrorname_np(error);
  return name != nullptr ? name : std::to_string(error);
}

// What a run with the fault must show.
enum class expect {
  unchanged,      // the same output, file, status 0 and nothing on standard error
  reported,       // a line naming the fault's reason, and a status that is not 0
  reported_kept,  // a line naming the fault's reason, and the status stays 0
  lost_or_saved,  // unchanged, or the person reported lost (any reason) with status 2
  reported_any,   // unchanged, or a line (any reason) with a status that is not 0
  survives,       // no signal, no hang, the file whole, the terminal restored
  impossible,     // cannot happen at the site: not run
  out_of_memory,  // the out-of-memory line alone, status 2
};

const char* expect_name(expect e) {
  static const char* const names[] = {
      "unchanged", "reported",      "reported, status 0",    "saved or reported lost", "unchanged or reported",
      "survives",  "cannot happen", "the out-of-memory line"};
  return names[static_cast<int>(e)];
}

using site_set = std::set<site>;
const site_set any_site{};
const site_set data_sites{site::data_append, site::data_open, site::data_read, site::data_pick};
const site_set data_reading{site::data_read, site::data_pick};

struct outcome_rule {
  kind call;
  site_set sites;  // empty: every site
  std::vector<int> classes;
  expect outcome;
  const char* why;
  // Empty, or the behaviour this rule waits for: its cases run and are
  // counted, but do not fail the test until the mark is taken away.
  const char* waiting_for = "";
  bool mode_checked = true;  // on the terminal: its mode must be as before
  // Only for the path that another fault opened (see follow_up): the call
  // in the clean run is ruled by the rules without this mark.
  bool follow_up_only = false;
};

const std::vector<outcome_rule> expected_outcomes = {
    // Standard input and output.
    {kind::read,
     {site::standard_input},
     {EIO},
     expect::reported,
     "a read error of standard input: its line, the input taken as ended, status 2"},
    {kind::read, {site::standard_input}, {EINTR}, expect::unchanged, "made again"},
    {kind::read,
     {site::standard_input},
     {EAGAIN},
     expect::unchanged,
     "a non-blocking input: waited for, then read again"},
    {kind::read, {site::standard_input}, {short_count}, expect::unchanged, "the rest comes with the next read"},
    {kind::write,
     {site::standard_output},
     {EIO, ENOSPC, EFBIG, EDQUOT},
     expect::reported,
     "standard output that cannot be written: its line, the dialogue goes on, status 2"},
    {kind::write, {site::standard_output}, {EINTR}, expect::unchanged, "made again"},
    {kind::write,
     {site::standard_output},
     {EAGAIN},
     expect::unchanged,
     "a non-blocking output: waited for, then written again"},
    {kind::write, {site::standard_output}, {short_count}, expect::unchanged, "the rest is written next"},
    {kind::write,
     {site::standard_error},
     {EIO, ENOSPC, EFBIG, EDQUOT},
     expect::survives,
     "a report that cannot be written: the status still tells"},
    {kind::write,
     {site::standard_error},
     {EINTR, EAGAIN, short_count},
     expect::unchanged,
     "made again, waited for, or the rest written next"},
    {kind::stat,
     {site::none},
     {EIO},
     expect::unchanged,
     "the check whether standard output or error is the data file: the file cannot be told, so neither is "
     "taken for it"},
    {kind::fstat,
     {site::standard_output, site::standard_error},
     {EIO},
     expect::unchanged,
     "the same check on the descriptor's side: taken as not the data file"},
    {kind::isatty,
     {site::standard_output, site::standard_error},
     {EIO},
     expect::survives,
     "taken as no terminal: the screen is not cleared and output is passed on in blocks; nothing is lost"},
    {kind::sigaction,
     any_site,
     {EINVAL},
     expect::unchanged,
     "SIGXFSZ left at its default: it matters only at a file-size limit, which this run does not meet"},
    {kind::wait, any_site, {EINTR}, expect::unchanged, "made again, or the pause cut short and the lock asked again"},
    {kind::wait,
     {site::none},
     {ENOMEM},
     expect::unchanged,
     "no placeholders are looked for: every standard descriptor of this run is open"},
    {kind::wait,
     {site::standard_input, site::standard_output},
     {ENOMEM},
     expect::reported_any,
     "the wait for a non-blocking descriptor failed: the read or the write it waited for is reported"},

    // The data file, appending.
    {kind::open,
     {site::data_append},
     {EACCES, EMFILE, ENFILE},
     expect::reported,
     "\"Opening file ERROR!!!!!\", the line with the reason, status 1"},
    {kind::open,
     {site::data_append},
     {EACCES, EMFILE, ENFILE},
     expect::lost_or_saved,
     "the reopen after a replacement: the person is reported lost",
     "",
     true,
     true},
    {kind::open, data_sites, {EINTR}, expect::unchanged, "made again"},
    {kind::fstat,
     {site::data_open},
     {EIO},
     expect::reported,
     "the open's check that the file is regular: the line with the reason (not \"not a regular file\"), "
     "status 1"},
    {kind::fstat,
     {site::data_open},
     {EIO},
     expect::lost_or_saved,
     "the check of the reopen after a replacement: the person is reported lost",
     "",
     true,
     true},
    {kind::fstat,
     {site::data_append},
     {EIO},
     expect::unchanged,
     "the name's check cannot tell the open file: the name is followed, and the person written there"},
    {kind::fstat,
     {site::data_append},
     {EIO},
     expect::lost_or_saved,
     "the short write's repair cannot tell the length: the piece is left and said so",
     "",
     true,
     true},
    {kind::fcntl,
     {site::data_open},
     {EINVAL},
     expect::reported,
     "the open's switch back to blocking: the line with the reason, status 1"},
    {kind::fcntl,
     {site::data_open},
     {EINVAL},
     expect::lost_or_saved,
     "the reopen after a replacement: the person is reported lost",
     "",
     true,
     true},
    {kind::lock,
     {site::data_append},
     {ENOLCK},
     expect::unchanged,
     "a file system without locks: the append goes on without one"},
    {kind::lock, {site::data_append}, {EINTR}, expect::unchanged, "made again, or the lock goes with the close"},
    {kind::lock,
     {site::data_append},
     {EDEADLK},
     expect::impossible,
     "a lock of an open file description is never refused for a deadlock"},
    {kind::lock,
     {site::data_append},
     {EAGAIN},
     expect::unchanged,
     "another process held the lock for a moment: asked again after a pause"},
    {kind::stat,
     {site::data_append},
     {EIO},
     expect::reported,
     "the name's check before the write: the person is reported lost, status 2"},
    {kind::write,
     {site::data_append},
     {EIO, ENOSPC, EFBIG, EDQUOT},
     expect::reported,
     "the person is reported lost with the reason, status 2; the next person is tried anew"},
    {kind::write, {site::data_append}, {EINTR}, expect::unchanged, "made again"},
    {kind::write, {site::data_append}, {EAGAIN}, expect::impossible, "the data file is a regular file, open blocking"},
    {kind::write,
     {site::data_append},
     {short_count},
     expect::unchanged,
     "the piece is cut back and the record written once more, whole"},
    {kind::write,
     {site::data_append},
     {short_count},
     expect::lost_or_saved,
     "the second try stopped short too: cut back again, the person reported lost",
     "",
     true,
     true},
    {kind::lseek,
     {site::data_append},
     {EIO},
     expect::lost_or_saved,
     "the short write's repair cannot tell the end: the piece is left and said so",
     "",
     true,
     true},
    {kind::ftruncate,
     {site::data_append},
     {EIO, EPERM},
     expect::lost_or_saved,
     "the piece cannot be cut back: the person is reported lost, the piece said to be left",
     "",
     true,
     true},
    {kind::ftruncate,
     {site::data_append},
     {EINTR},
     expect::lost_or_saved,
     "made again: the piece is cut back as without the signal",
     "",
     true,
     true},
    {kind::getrlimit,
     {site::none},
     {EINVAL},
     expect::impossible,
     "getrlimit(2) of RLIMIT_FSIZE has no failure for a valid address"},
    {kind::close,
     {site::data_append},
     {EIO},
     expect::reported,
     "a failed close after the appends: its line, status 2 (what was written may be lost)"},
    {kind::close,
     {site::data_append},
     {EIO},
     expect::unchanged,
     "the replaced file's descriptor, after the reopen: nothing of the person went there",
     "",
     true,
     true},
    {kind::close,
     {site::data_append},
     {EINTR},
     expect::unchanged,
     "the descriptor is closed all the same and every record was written already"},

    // The data file, reading.
    {kind::open,
     {site::data_read},
     {EACCES, EMFILE, ENFILE},
     expect::reported,
     "\"ERROR in file!!!!!\", the line with the reason, status 1"},
    {kind::open,
     {site::data_pick},
     {EACCES, EMFILE, ENFILE},
     expect::reported,
     "the pick's reopen: the line with the reason, the run goes on, status 2"},
    {kind::read,
     data_reading,
     {EIO},
     expect::reported,
     "\"cannot read inform.dat\" with the reason, the listing or table cut there, status 2"},
    {kind::read, data_reading, {EINTR}, expect::unchanged, "made again"},
    {kind::read, data_reading, {EAGAIN}, expect::impossible, "the data file is a regular file, open blocking"},
    {kind::read, data_reading, {short_count}, expect::unchanged, "records are read across blocks"},
    {kind::lseek,
     {site::data_read},
     {EIO},
     expect::reported,
     "the count or the rewind of the listing: \"cannot read inform.dat\", status 2"},
    {kind::lseek,
     {site::data_pick},
     {EIO},
     expect::reported,
     "the pick's count, its seek or the table's rewind: \"cannot read inform.dat\", status 2"},
    {kind::close, data_reading, {EIO, EINTR}, expect::unchanged, "a file only read loses nothing at its close"},

    // The terminal of the key wait.
    {kind::open,
     {site::terminal},
     {EACCES, EMFILE, ENFILE},
     expect::reported_kept,
     "the key wait cannot be made: a line with the reason, the status unchanged"},
    {kind::open, {site::terminal}, {EINTR}, expect::unchanged, "made again"},
    {kind::terminal,
     {site::terminal},
     {EIO},
     expect::survives,
     "taken as no terminal, or the wait's mode not set: the wait ends at once; a restore that fails "
     "with EIO is a terminal that hung up, with no mode to restore",
     "",
     false},
    {kind::terminal,
     {site::terminal},
     {EINTR},
     expect::unchanged,
     "tcsetattr made again; tcgetattr does not sleep and gives no EINTR (taken as no terminal all the same)"},
    {kind::read,
     {site::terminal},
     {EIO},
     expect::survives,
     "the wait ends as a key would; the key typed for it stays for the next answer"},
    {kind::read, {site::terminal}, {EINTR}, expect::unchanged, "made again"},
    {kind::read, {site::terminal}, {EAGAIN}, expect::impossible, "the terminal is open blocking"},
    {kind::read, {site::terminal}, {short_count}, expect::impossible, "the key is read one byte at a time"},
    {kind::close, {site::terminal}, {EIO, EINTR}, expect::unchanged, "the terminal was only read"},

    // The memory of the streams' blocks.
    {kind::memory,
     any_site,
     {ENOMEM},
     expect::out_of_memory,
     "a stream's block cannot be had: the out-of-memory line alone, status 2; every person taken in is in the "
     "file"},
};

bool rule_applies(const outcome_rule& r, kind k, site s, int error, bool follow_up) {
  if (r.call != k || (!r.sites.empty() && r.sites.count(s) == 0)) {
    return false;
  }
  if (r.follow_up_only && !follow_up) {
    return false;
  }
  return std::find(r.classes.begin(), r.classes.end(), error) != r.classes.end();
}

// The rule for a fault: a follow-up takes the rule marked for it first.
const outcome_rule* rule_for(kind k, site s, int error, bool follow_up) {
  const outcome_rule* plain = nullptr;
  for (const outcome_rule& r : expected_outcomes) {
    if (rule_applies(r, k, s, error, follow_up)) {
      if (r.follow_up_only) {
        return &r;
      }
      if (plain == nullptr) {
        plain = &r;
      }
    }
  }
  return plain;
}

// The site of each call of a record. The descriptors the programs open take
// the lowest free one above 2 (open_above_standard), so their numbers are
// followed through the record.
std::vector<site> sites_of(const std::vector<recorded_call>& calls, bool on_terminal) {
  std::map<int, site> open_fds = {{0, site::standard_input}, {1, site::standard_output}, {2, site::standard_error}};
  int read_opens = 0;
  bool appending = true;
  int opening = 0;  // calls left of the open's checks
  bool seen_open = false;
  std::vector<site> sites;
  for (const recorded_call& c : calls) {
    site s = site::none;
    const bool checks = opening > 0 && (c.entry == "identify_open_file" || c.entry == "make_blocking");
    opening = checks ? opening - 1 : 0;
    if (checks) {
      s = site::data_open;
    } else if (c.entry == "open" || c.entry == "open_above_standard") {
      bool opens = true;
      if (c.path == "inform.dat") {
        s = appending ? site::data_append : (++read_opens <= 2 ? site::data_read : site::data_pick);
        opening = 2;
        seen_open = true;
      } else if (c.path == "/dev/tty") {
        s = site::terminal;
        opens = on_terminal;
      } else {
        s = site::placeholder;
      }
      if (opens) {
        int fd = 3;
        while (open_fds.count(fd) != 0) {
          ++fd;
        }
        open_fds[fd] = s;
      }
    } else if (!c.path.empty()) {
      // The calls on the data file's name: before its first open, the check
      // whether standard output or error is the data file.
      s = open_fds.size() > 3 || !appending || read_opens > 0 || seen_open ? site::data_append : site::none;
    } else if (c.fd >= 0 && open_fds.count(c.fd) != 0) {
      s = open_fds[c.fd];
      if (c.entry == "close") {
        open_fds.erase(c.fd);
        if (s == site::data_append && std::none_of(open_fds.begin(), open_fds.end(),
                                                   [](const auto& fd) { return fd.second == site::data_append; })) {
          appending = false;
        }
      }
    }
    sites.push_back(s);
  }
  return sites;
}

// ---- one faulted run ---------------------------------------------------------

// A fault to plan: the call and class, and the plan's text (with a fault
// before it that opened the path, for a follow-up).
struct walk_case {
  std::size_t scenario;
  std::string plan;
  std::size_t call;  // the faulted call, from 1
  std::string entry;
  kind call_kind;
  site call_site;
  int error;
  const outcome_rule* rule;
  bool follow_up;
  std::string leading;  // the fault that opened the path, in words, or empty
  // A follow-up: the run of the leading fault alone (in the first pass),
  // which the case is held against instead of the clean run.
  std::size_t baseline = no_baseline;
  static constexpr std::size_t no_baseline = static_cast<std::size_t>(-1);
};

std::string plan_step(std::size_t call, int error) {
  return error == short_count ? test_support::shorten_call(call, 7) : test_support::fail_call(call, error);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The data file after a run: its three records untouched, then only whole
// records of the persons typed, in order and each once at most (a piece
// only where a line says it is left); and every person not reported lost
// is there: each person taken in (the continue question follows him).
std::string data_file_fault(const std::string& file, const std::string& reports, std::size_t taken) {
  const std::string original = test_support::records(stored);
  if (file.compare(0, original.size(), original) != 0) {
    return "the original records changed";
  }
  const std::string added = file.substr(original.size());
  const bool piece_reported = reports.find("part of the record is left") != std::string::npos;
  std::size_t present = 0;
  if (added.size() % 48 != 0) {
    if (!piece_reported) {
      return "the file ends in a piece of a record, and no line says so";
    }
    for (const entry& e : typed) {
      present += occurrences(added, e.name) > 0 ? std::size_t{1} : std::size_t{0};
      if (occurrences(added, e.name) > 1) {
        return e.name + " is in the file twice";
      }
    }
  } else {
    std::size_t next = 0;
    for (std::size_t at = 0; at < added.size(); at += 48) {
      while (next < typed.size() && added.compare(at, 48, test_support::record(typed[next])) != 0) {
        ++next;
      }
      if (next == typed.size()) {
        return "a record that is not one of the persons typed, in their order, once each";
      }
      ++next;
      ++present;
    }
  }
  const std::size_t lost = occurrences(reports, "was not saved") + occurrences(reports, "may be lost");
  if (present + lost < taken) {
    return std::to_string(taken - present) + " person(s) taken in missing from the file, " + std::to_string(lost) +
           " reported lost";
  }
  return "";
}

struct case_result {
  std::string fault;  // empty when the case holds
  std::string seen;   // what the run showed, for the table of outcomes
};

// The report lines of a run: standard error on a pipe, the lines of the
// transcript naming the program on the terminal.
std::string reports_of(const scenario& s, const run_result& r) {
  if (!s.on_terminal) {
    return r.err;
  }
  const std::string name = s.register_run ? "personreg: " : "complexcalc: ";
  std::string lines;
  for (std::size_t at = r.out.find(name); at != std::string::npos; at = r.out.find(name, at + 1)) {
    lines += r.out.substr(at, r.out.find('\n', at) - at) + "\n";
  }
  return lines;
}

// Where two outputs part, in words.
std::string first_difference(const std::string& want, const std::string& got) {
  if (want == got) {
    return "";
  }
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) {
    ++at;
  }
  const std::size_t from = at > 40 ? at - 40 : 0;
  return "; the output parts at byte " + std::to_string(at) +
         "\n  want: " + ::testing::PrintToString(want.substr(from, 80)) +
         "\n   got: " + ::testing::PrintToString(got.substr(from, 80));
}

case_result check_case(const scenario& s, const outcome& clean, const walk_case& c, const outcome& o) {
  const run_result& r = o.result;
  const std::string reports = reports_of(s, r);
  const bool unchanged = r.exit_status == 0 && reports.empty() && r.err.empty() && r.out == clean.result.out &&
                         o.data_file == clean.data_file;
  case_result result;
  result.seen = unchanged                      ? "unchanged"
                : r.signal != 0 || r.timed_out ? "signal or hang"
                : reports.empty()              ? "changed, no line"
                : r.exit_status == 0           ? "reported, status 0"
                                               : "reported, status " + std::to_string(r.exit_status);
  const auto fail = [&](const std::string& why) {
    result.fault = why + "\n  " + r.describe() + "\n  reports: " + reports;
    return result;
  };
  if (r.signal != 0 || r.timed_out || test_support::sanitizer_report(r.err)) {
    return fail("the run did not end by itself");
  }
  if (c.call <= o.calls.size() && o.calls[c.call - 1].entry != c.entry) {
    return fail("the run took another path before the faulted call: call " + std::to_string(c.call) + " was " +
                o.calls[c.call - 1].entry);
  }
  const std::string name = s.register_run ? "personreg: " : "complexcalc: ";
  for (std::size_t at = 0; at < r.err.size();) {
    if (r.err.compare(at, name.size(), name) != 0) {
      return fail("a line on standard error that does not begin with the program's name");
    }
    const std::size_t end = r.err.find('\n', at);
    at = end == std::string::npos ? r.err.size() : end + 1;
  }
  if (s.register_run) {
    const std::size_t taken = occurrences(r.out, regt::continue_prompt);
    if (const std::string wrong = data_file_fault(o.data_file, reports, taken); !wrong.empty()) {
      return fail(wrong);
    }
  }
  if (s.on_terminal && c.rule->mode_checked && !o.mode_restored) {
    return fail("the terminal was left in another mode");
  }
  // Standard output keeps the run's bytes, or stops short of them, unless
  // the fault was on what the dialogue reads or on the output itself.
  const bool output_may_change = c.call_site == site::standard_input || c.call_site == site::standard_output ||
                                 (data_sites.count(c.call_site) != 0 && c.call_kind != kind::close) ||
                                 c.rule->outcome == expect::survives;
  if (!s.on_terminal && !output_may_change && clean.result.out.compare(0, r.out.size(), r.out) != 0) {
    return fail("standard output is not the run's own output or a prefix of it");
  }
  const std::string reason = c.error == short_count ? "" : std::strerror(c.error);
  const bool names_reason = !reports.empty() && reports.find(reason) != std::string::npos;
  switch (c.rule->outcome) {
    case expect::unchanged:
      if (!unchanged) {
        return fail("the fault changed the run" + first_difference(clean.result.out, r.out));
      }
      break;
    case expect::reported:
      if (!names_reason || r.exit_status == 0) {
        return fail("want a line naming \"" + reason + "\" and a status that is not 0");
      }
      break;
    case expect::reported_kept:
      if (!names_reason || r.exit_status != 0) {
        return fail("want a line naming \"" + reason + "\" and status 0");
      }
      break;
    case expect::lost_or_saved:
      if (!unchanged && (reports.find("was not saved") == std::string::npos || r.exit_status != 2)) {
        return fail("want the run unchanged, or the person reported lost with status 2");
      }
      break;
    case expect::reported_any:
      if (!unchanged && (reports.empty() || r.exit_status == 0)) {
        return fail("want the run unchanged, or a line and a status that is not 0");
      }
      break;
    case expect::out_of_memory: {
      std::string line = reports;  // a terminal's line ends in \r\n
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      static const std::regex out_of_memory_line(
          "out of memory: [0-9]+ bytes could not be allocated, the run ends here\n");
      if (r.exit_status != 2 || line.compare(0, name.size(), name) != 0 ||
          !std::regex_match(line.substr(name.size()), out_of_memory_line)) {
        return fail("want the out-of-memory line alone and status 2");
      }
      break;
    }
    case expect::survives:
    case expect::impossible:
      break;
  }
  return result;
}

// ---- the walk ----------------------------------------------------------------

// Faults that open a path the clean run never takes; the calls of that path
// (up to `follow_up_calls` after the fault) are walked too, the first time
// each such fault meets its site in a run (a read or write that must wait
// takes the same path wherever it is), and every time for the data file's
// short writes and the lock.
bool opens_a_path(const std::string& entry, kind k, site s, int error) {
  return ((k == kind::read || k == kind::write) && error == EAGAIN &&
          (s == site::standard_input || s == site::standard_output)) ||
         (k == kind::write && s == site::data_append && error == short_count) ||
         (entry == "try_lock_whole_file" && s == site::data_append && error == EAGAIN);
}
constexpr std::size_t follow_up_calls = 8;
// walk_case::leading of a first-pass case whose path is walked after it.
const std::string opens_a_path_mark = "opens a path";

// The calls of the path that the fault at `call` (from 1) opened, as
// indices [from, to) of `faulted`: the calls it has more than the clean run
// where the two end alike, else the `follow_up_calls` after the fault.
std::pair<std::size_t, std::size_t> new_path(const std::vector<recorded_call>& faulted,
                                             const std::vector<recorded_call>& clean, std::size_t call) {
  const auto same = [](const recorded_call& a, const recorded_call& b) {
    return a.entry == b.entry && a.fd == b.fd && a.path == b.path;
  };
  if (faulted.size() > clean.size()) {
    const std::size_t extra = faulted.size() - clean.size();
    if (std::equal(faulted.begin() + static_cast<std::ptrdiff_t>(call + extra), faulted.end(),
                   clean.begin() + static_cast<std::ptrdiff_t>(call), clean.end(), same)) {
      return {call, call + extra};
    }
  }
  return {call, std::min(faulted.size(), call + follow_up_calls)};
}

struct walk_plan {
  std::vector<walk_case> cases;
  // Classes that cannot happen, by kind and class: the sites, for the table.
  std::map<std::pair<kind, int>, std::size_t> impossible;
};

void add_faults_of(walk_plan& plan, std::size_t scenario_index, const std::vector<recorded_call>& calls,
                   const std::vector<site>& sites, std::size_t from, std::size_t to, const std::string& leading_plan,
                   const std::string& leading, std::size_t baseline, std::set<std::pair<site, int>>* opened_paths) {
  for (std::size_t k = from; k < to && k < calls.size(); ++k) {
    const kind call_kind = kind_of(calls[k].entry);
    for (const int error : classes_of(call_kind)) {
      const bool follow_up = !leading.empty();
      const outcome_rule* rule = rule_for(call_kind, sites[k], error, follow_up);
      if (rule == nullptr) {
        ADD_FAILURE() << "no rule for " << calls[k].entry << " at site " << static_cast<int>(sites[k]) << " with "
                      << class_name(error) << " (add one to expected_outcomes)";
        continue;
      }
      if (rule->outcome == expect::impossible) {
        ++plan.impossible[{call_kind, error}];
        continue;
      }
      const std::string step = plan_step(k + 1, error);
      const std::string full = leading_plan.empty() ? step : leading_plan + " " + step;
      plan.cases.push_back({scenario_index, full, k + 1, calls[k].entry, call_kind, sites[k], error, rule, follow_up,
                            leading, baseline});
      if (opened_paths != nullptr && opens_a_path(calls[k].entry, call_kind, sites[k], error) &&
          (sites[k] == site::data_append || opened_paths->insert({sites[k], error}).second)) {
        // Marked for a second pass: the path's calls are known only once
        // this fault's run is recorded.
        plan.cases.back().leading = opens_a_path_mark;
      }
    }
  }
}

// Runs `cases` on as many threads as the machine takes runs at once.
std::vector<case_result> run_cases(const std::vector<scenario>& scenarios, const std::vector<outcome>& clean,
                                   const std::vector<outcome>& leading, const std::vector<walk_case>& cases,
                                   std::vector<outcome>* outcomes = nullptr) {
  std::vector<case_result> results(cases.size());
  if (outcomes != nullptr) {
    outcomes->assign(cases.size(), outcome{});
  }
  std::atomic<std::size_t> next{0};
  // Under a user-mode emulator a program started from a process of several
  // threads can hang in the emulator's own locks before it is replaced by
  // the program (seen under qemu-aarch64): there the runs go one at a time.
  const unsigned threads = test_support::runs_under_emulator ? 1u : std::min(24u, 8 * test_support::usable_cpus());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < cases.size(); i = next++) {
        const scenario& s = scenarios[cases[i].scenario];
        temporary_directory dir;
        prepare(s, dir);
        outcome o = run_scenario(s, dir, cases[i].plan);
        const walk_case& c = cases[i];
        results[i] =
            check_case(s, c.baseline == walk_case::no_baseline ? clean[c.scenario] : leading[c.baseline], c, o);
        if (outcomes != nullptr && c.leading == opens_a_path_mark) {
          (*outcomes)[i] = std::move(o);  // the baseline of its follow-ups; others are not kept
        }
      }
    });
  }
  for (std::thread& t : pool) {
    t.join();
  }
  return results;
}

// Under an emulator, a sample of about the soak's size there (the runs one
// CPU makes in a few seconds, since they go one at a time): the first case
// of every kind of call and class at every site, and evenly spread cases of
// the rest up to that size.
constexpr std::size_t emulator_cases = 120;

std::vector<walk_case> sample(const std::vector<walk_case>& all) {
  if (!test_support::runs_under_emulator) {
    return all;
  }
  std::set<std::tuple<kind, site, int, bool>> kinds_kept;
  std::vector<bool> chosen(all.size(), false);
  std::size_t count = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (kinds_kept.insert({all[i].call_kind, all[i].call_site, all[i].error, all[i].follow_up}).second) {
      chosen[i] = true;
      ++count;
    }
  }
  const std::size_t size = emulator_cases;
  const std::size_t stride = size > count ? std::max<std::size_t>(1, all.size() / (size - count)) : all.size();
  std::vector<walk_case> cases;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (chosen[i] || i % stride == 0) {
      cases.push_back(all[i]);
    }
  }
  return cases;
}

TEST(fault_walk, every_call_of_the_recorded_runs_fails_with_every_class_of_its_kind) {
  const std::vector<scenario> scenarios = make_scenarios();
  std::vector<outcome> clean;
  for (const scenario& s : scenarios) {
    temporary_directory dir;
    prepare(s, dir);
    clean.push_back(run_scenario(s, dir, ""));
    const outcome& o = clean.back();
    ASSERT_EQ(o.result.exit_status, 0) << s.name << ": " << o.result.describe();
    ASSERT_EQ(o.result.err, "") << s.name;
    ASSERT_FALSE(o.calls.empty()) << s.name << ": no calls recorded";
    if (!s.on_terminal) {
      ASSERT_EQ(o.result.out, s.expected_output) << s.name;
    }
    if (s.register_run) {
      ASSERT_EQ(o.data_file, test_support::records(stored_then_typed())) << s.name;
    }
  }

  walk_plan plan;
  std::size_t calls_walked = 0;
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    std::set<std::pair<site, int>> opened_paths;
    const std::vector<site> sites = sites_of(clean[i].calls, scenarios[i].on_terminal);
    calls_walked += clean[i].calls.size();
    add_faults_of(plan, i, clean[i].calls, sites, 0, clean[i].calls.size(), "", "", walk_case::no_baseline,
                  &opened_paths);
  }
  // The register's data file replaced before the first person's lock: the
  // reopen that follows the name is walked as a path of its own.
  std::vector<walk_case> first = sample(plan.cases);
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    if (!scenarios[i].register_run) {
      continue;
    }
    const std::vector<recorded_call>& calls = clean[i].calls;
    const auto lock = std::find_if(calls.begin(), calls.end(),
                                   [](const recorded_call& c) { return c.entry == "try_lock_whole_file"; });
    ASSERT_NE(lock, calls.end());
    const std::size_t at = static_cast<std::size_t>(lock - calls.begin()) + 1;
    walk_case replaced{i,          test_support::rename_before_call(at, "replacement", "inform.dat"),
                       at,         lock->entry,
                       kind::lock, site::data_append,
                       0,          nullptr,
                       false,      opens_a_path_mark};
    static const outcome_rule followed{kind::lock,
                                       {site::data_append},
                                       {0},
                                       expect::unchanged,
                                       "the data file replaced under the append: the person goes to the new file"};
    replaced.rule = &followed;
    first.push_back(replaced);
  }

  std::vector<outcome> first_outcomes;
  const auto started = std::chrono::steady_clock::now();
  const std::vector<case_result> first_results = run_cases(scenarios, clean, {}, first, &first_outcomes);

  // The second pass: the paths the first one opened.
  walk_plan second;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i].leading != opens_a_path_mark || !first_results[i].fault.empty()) {
      continue;
    }
    const scenario& s = scenarios[first[i].scenario];
    const std::vector<recorded_call>& calls = first_outcomes[i].calls;
    const std::vector<site> sites = sites_of(calls, s.on_terminal);
    const std::string leading =
        first[i].error == 0 ? std::string("the data file replaced") : first[i].entry + " " + class_name(first[i].error);
    const auto [from, to] = new_path(calls, clean[first[i].scenario].calls, first[i].call);
    add_faults_of(second, first[i].scenario, calls, sites, from, to, first[i].plan, leading, i, nullptr);
  }
  const std::vector<walk_case> follow_ups = sample(second.cases);
  const std::vector<case_result> second_results = run_cases(scenarios, clean, first_outcomes, follow_ups);
  const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);

  // The outcomes, by kind of call and class; a case whose rule waits for
  // another change is counted, and fails nothing, until its mark goes.
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::size_t>> table;
  std::map<std::string, std::size_t> waiting;
  std::size_t failures = 0;
  const auto account = [&](const walk_case& c, const case_result& r) {
    table[{kind_name(c.call_kind), class_name(c.error)}][r.seen] += 1;
    if (r.fault.empty()) {
      return;
    }
    if (*c.rule->waiting_for != '\0') {
      ++waiting[c.rule->waiting_for];
      return;
    }
    if (++failures <= 40) {
      ADD_FAILURE() << scenarios[c.scenario].name << ": call " << c.call << " (" << c.entry << ") with "
                    << class_name(c.error) << (c.leading.empty() || c.leading == opens_a_path_mark ? "" : " after ")
                    << (c.leading == opens_a_path_mark ? "" : c.leading) << ": " << r.fault
                    << "\n  rule: " << expect_name(c.rule->outcome) << ": " << c.rule->why;
    }
  };
  for (std::size_t i = 0; i < first.size(); ++i) {
    account(first[i], first_results[i]);
  }
  for (std::size_t i = 0; i < follow_ups.size(); ++i) {
    account(follow_ups[i], second_results[i]);
  }
  EXPECT_EQ(failures, 0u);

  std::ostringstream summary;
  summary << calls_walked << " calls recorded in " << scenarios.size() << " runs; " << first.size() + follow_ups.size()
          << " faulted runs (" << follow_ups.size() << " on the paths that faults opened) in " << took.count()
          << " ms\n";
  for (const auto& [key, seen] : table) {
    summary << "  " << key.first << ", " << key.second << ":";
    for (const auto& [what, count] : seen) {
      summary << " " << what << " " << count << ";";
    }
    summary << "\n";
  }
  for (const auto& [key, count] : plan.impossible) {
    summary << "  " << kind_name(key.first) << ", " << class_name(key.second) << ": cannot happen at " << count
            << " call(s)\n";
  }
  for (const auto& [what, count] : waiting) {
    summary << "  waiting for " << what << ": " << count << " case(s) do not hold yet\n";
  }
  std::cout << summary.str();
}

}  // namespace

// ---- faults planned one by one ---------------------------------------------

namespace planned {

// One step of a plan: the call it hits is found in the record of the run
// with the steps before it (each step after the one before), by its entry,
// its descriptor (any, or above 2 for the files the program opens) and its
// path; `after` moves the step to a later call (1: the call that follows).
struct step {
  std::string entry;
  int fd;  // -1: any; above_standard: any above 2
  std::string path;
  int after;
  std::function<std::string(std::size_t)> action;
  static constexpr int above_standard = -2;
};

std::function<std::string(std::size_t)> failing(int error) {
  return [error](std::size_t call) { return test_support::fail_call(call, error); };
}
std::function<std::string(std::size_t)> shortened(std::size_t count) {
  return [count](std::size_t call) { return test_support::shorten_call(call, count); };
}
std::function<std::string(std::size_t)> renaming(std::string from) {
  return [from](std::size_t call) { return test_support::rename_before_call(call, from, "inform.dat"); };
}

struct planned_case {
  const char* why;
  std::string stored;                     // inform.dat before the run
  std::vector<std::string> replacements;  // files made beside it, each with a second name keep_<name>
  std::string input;
  const char* redirection;  // of the standard descriptors, for the shell, or ""
  rlim_t size_limit;        // of the files the program writes, or 0 for none
  std::vector<step> steps;
  int status;
  std::vector<std::string> reports;                       // lines of standard error, in order, each whole
  std::string file;                                       // inform.dat after the run
  std::vector<std::pair<std::string, std::string>> kept;  // other files after the run
};

struct planned_run {
  run_result result;
  std::vector<recorded_call> calls;
  std::string file;                                       // inform.dat after the run
  std::vector<std::pair<std::string, std::string>> kept;  // the files of planned_case::kept
};

planned_run run(const planned_case& c, const std::string& plan) {
  temporary_directory dir;
  write_file(dir.file("inform.dat"), c.stored);
  for (const std::string& name : c.replacements) {
    write_file(dir.file(name), c.stored);
    std::filesystem::create_hard_link(dir.file(name), dir.file("keep_" + name));
  }
  const std::string record = dir.file("calls");
  std::vector<std::string> argv = {"/usr/bin/env", std::string(test_support::plan_variable) + "=" + plan,
                                   std::string(test_support::record_variable) + "=" + record,
                                   FAULT_SEAM_PERSONREG_PATH};
  if (*c.redirection != '\0') {
    argv.insert(argv.begin(), {"/bin/sh", "-c", std::string("exec \"$@\" ") + c.redirection, "sh"});
  }
  test_support::launch_options options{.argv = argv,
                                       .input = test_support::input_text{c.input},
                                       .working_directory = dir.path(),
                                       .time_limit = run_limit()};
  if (c.size_limit != 0) {
    options.limits = {test_support::fixed_limit(RLIMIT_FSIZE, c.size_limit)};
  }
  planned_run r{test_support::run_program(options),
                test_support::read_call_record(record),
                read_file(dir.file("inform.dat")),
                {}};
  for (const auto& kept : c.kept) {
    r.kept.push_back({kept.first, read_file(dir.file(kept.first))});
  }
  return r;
}

// A file after the run, in words where it is not what it should be.
::testing::AssertionResult same_bytes(const std::string& name, const std::string& got, const std::string& want) {
  if (got == want) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << name << " holds " << got.size() << " bytes (" << got.size() / 48
                                       << " whole records), want " << want.size() << " (" << want.size() / 48 << ")"
                                       << first_difference(want, got);
}

// The plan of `c`: each step found in the run planned up to it.
std::string plan_of(const planned_case& c) {
  std::string plan;
  std::size_t last = 0;
  for (const step& s : c.steps) {
    const planned_run before = run(c, plan);
    std::size_t found = 0;
    for (std::size_t k = last; k < before.calls.size() && found == 0; ++k) {
      const recorded_call& call = before.calls[k];
      const bool fd_matches = s.fd == -1 || (s.fd == step::above_standard ? call.fd > 2 : call.fd == s.fd);
      if (call.entry == s.entry && fd_matches && (s.path.empty() || call.path == s.path)) {
        found = k + 1 + static_cast<std::size_t>(s.after);
      }
    }
    if (found == 0) {
      ADD_FAILURE() << "no call " << s.entry << " after call " << last << " to plan for";
      return plan;
    }
    if (!plan.empty()) {
      plan += ' ';
    }
    plan += s.action(found);
    last = found;
  }
  return plan;
}

}  // namespace planned

TEST(fault_walk, planned_faults_end_as_the_table_says) {
  using planned::step;
  const std::string three = test_support::records(stored);
  const std::string two_persons = regt::typed_input(typed[0], "y\n") + regt::typed_input(typed[1], "n\n");
  const std::string rest = "2\n" + regt::everybody;
  const std::string both = three + test_support::records(typed);
  const std::string not_saved = "personreg: the person was not saved in the data file: ";
  const std::string piece_left = " (part of the record is left in the file)";
  const step first_lock{"try_lock_whole_file", -1, "", 0, planned::renaming("first")};
  const step reopen_then_second{"open_above_standard", -1, "inform.dat", 1, planned::renaming("second")};

  std::vector<planned::planned_case> cases = {
      {"an empty inform.dat under a size limit of 20 bytes: the piece is cut back to nothing, so no piece is "
       "said to be left",
       "",
       {},
       regt::typed_input(typed[0], "n\n") + rest,
       "",
       20,
       {},
       2,
       {not_saved + std::strerror(EFBIG)},
       "",
       {}},
      {"standard input failing after the name and part of the numbers: the read error alone, status 2, not "
       "also an input that ended inside a person",
       three,
       {},
       two_persons + rest,
       "",
       0,
       {{"read", 0, "", 0, planned::shortened(regt::typed_input(typed[0], "").find(' ') + 1)},
        {"read", 0, "", 0, planned::failing(EIO)}},
       2,
       {std::string("personreg: cannot read standard input: ") + std::strerror(EIO)},
       three,
       {}},
      {"standard error closed where no placeholder can be opened: the data file is moved above it",
       three,
       {},
       two_persons + rest,
       "2>&-",
       0,
       {{"open", -1, "/dev/null", 0, planned::failing(EMFILE)}},
       0,
       {},
       both,
       {}},
      {"standard input and error closed where no placeholder can be opened: the data file lands on 0 and is "
       "moved above 2, not onto 2",
       three,
       {},
       two_persons + rest,
       "0<&- 2>&-",
       0,
       {{"open", -1, "/dev/null", 0, planned::failing(EMFILE)}, {"open", -1, "/dev/null", 0, planned::failing(EMFILE)}},
       2,
       {},
       three,
       {}},
      {"a piece that could not be cut back is said to be left for its own person only: the next person lost "
       "for another reason carries no such note",
       three,
       {},
       two_persons + rest,
       "",
       0,
       {{"write", step::above_standard, "", 0, planned::shortened(20)},
        {"ftruncate", -1, "", 0, planned::failing(EPERM)},
        {"write", step::above_standard, "", 0, planned::failing(EIO)}},
       2,
       {not_saved + std::strerror(ENOSPC) + piece_left, not_saved + std::strerror(EIO)},
       three + test_support::record(typed[0]).substr(0, 20),
       {}},
      {"the data file replaced, and replaced again right after the reopen that followed it: the person "
       "follows the name both times",
       three,
       {"first", "second"},
       regt::typed_input(typed[0], "n\n") + rest,
       "",
       0,
       {first_lock, reopen_then_second},
       0,
       {},
       three + test_support::record(typed[0]),
       {{"keep_first", three}}},
  };
  // Replaced before each check of the name, nine times in one append: the
  // name is followed eight times, then the person goes to the file it last
  // led to (a bound, so that the append ends whatever another program does).
  planned::planned_case capped{"the data file replaced nine times during one append: followed eight times",
                               three,
                               {},
                               regt::typed_input(typed[0], "n\n") + rest,
                               "",
                               0,
                               {},
                               0,
                               {},
                               three,
                               {}};
  for (int k = 1; k <= 9; ++k) {
    std::string name("r");
    name += std::to_string(k);
    capped.replacements.push_back(name);
    // The first check of the name right after the person's first lock.
    capped.steps.push_back(k == 1 ? step{"try_lock_whole_file", -1, "", 1, planned::renaming(name)}
                                  : step{"identify_path", -1, "inform.dat", 0, planned::renaming(name)});
    capped.kept.push_back({"keep_" + name, k == 8 ? three + test_support::record(typed[0]) : three});
  }
  cases.push_back(capped);

  for (const planned::planned_case& c : cases) {
    SCOPED_TRACE(c.why);
    if (test_support::runs_under_emulator && *c.redirection != '\0') {
      // The emulator opens files of its own on the lowest free descriptors
      // before the program starts: under it no standard descriptor is
      // closed for the program.
      continue;
    }
    const std::string plan = planned::plan_of(c);
    const planned::planned_run r = planned::run(c, plan);
    SCOPED_TRACE("plan: " + plan);
    EXPECT_EQ(r.result.signal, 0);
    EXPECT_FALSE(r.result.timed_out);
    EXPECT_EQ(r.result.exit_status, c.status) << r.result.err;
    std::string want;
    for (const std::string& line : c.reports) {
      want += line + "\n";
    }
    EXPECT_EQ(r.result.err, want);
    EXPECT_TRUE(planned::same_bytes("inform.dat", r.file, c.file));
    for (std::size_t k = 0; k < c.kept.size(); ++k) {
      EXPECT_TRUE(planned::same_bytes(c.kept[k].first, r.kept[k].second, c.kept[k].second));
    }
    // Calls that only the data file takes.
    for (const recorded_call& call : r.calls) {
      const bool on_data = call.entry == "lseek" || call.entry == "try_lock_whole_file" || call.entry == "file_size" ||
                           call.entry == "ftruncate";
      EXPECT_FALSE(on_data && call.fd <= 2) << "the data file on descriptor " << call.fd << " (" << call.entry << ")";
    }
  }
}
