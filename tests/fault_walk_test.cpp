// Every system call of representative runs of the programs, failed in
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
//
// Last, the same walk over personreg-file: each command (remove and repair
// with each kind of backup, import, add, create, list, check) recorded once,
// then every call failed with every class of its kind, and the paths such
// faults open walked after them. What each run must show is the same for
// every call (companion::check_command), so the walk follows the commands
// as they change: the data file holds its old bytes or its new ones, a
// failure is status 2 with a line naming the reason and the file, and
// "nothing was changed" leaves every name beside the data file as it was.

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
  create,
  name_change,
  sync,
  attributes,
  folder_names,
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
      {"create_new_file", kind::create},
      {"open_directory", kind::open},
      {"is_symbolic_link", kind::stat},
      {"file_attributes", kind::fstat},
      {"link_file", kind::name_change},
      {"rename_file", kind::name_change},
      {"unlink_file", kind::name_change},
      {"sync_file", kind::sync},
      {"set_owner", kind::attributes},
      {"set_permissions", kind::attributes},
      {"list_extended_attributes", kind::attributes},
      {"get_extended_attribute", kind::attributes},
      {"set_extended_attribute", kind::attributes},
      {"longest_name_in_folder", kind::fstat},
      {"open_folder", kind::folder_names},
      {"read_folder", kind::folder_names},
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
  static const char* const names[] = {"read",
                                      "write",
                                      "open",
                                      "close",
                                      "lock",
                                      "lseek",
                                      "fstat",
                                      "stat",
                                      "ftruncate",
                                      "tcgetattr/tcsetattr",
                                      "the waits",
                                      "isatty",
                                      "fcntl",
                                      "sigaction",
                                      "getrlimit",
                                      "create",
                                      "link, rename, unlink",
                                      "fsync",
                                      "fchown/fchmod/xattr",
                                      "opendir/readdir",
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
    case kind::create:
      return {EACCES, EMFILE, ENFILE, ENOSPC, EDQUOT, EINTR};
    case kind::name_change:
      return {EIO, ENOSPC, EDQUOT, EACCES, EPERM};
    case kind::sync:
      return {EIO, ENOSPC, EDQUOT};
    case kind::attributes:
      return {EPERM, EIO};
    case kind::folder_names:
      return {EACCES, EMFILE, EIO};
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

// Calls `work` for each of 0 .. count - 1, on as many threads as the
// machine takes runs at once.
void on_threads(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  // Under a user-mode emulator a program started from a process of several
  // threads can hang in the emulator's own locks before it is replaced by
  // the program (seen under qemu-aarch64): there the runs go one at a time.
  const unsigned threads = test_support::runs_under_emulator ? 1u : std::min(24u, 8 * test_support::usable_cpus());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) {
        work(i);
      }
    });
  }
  for (std::thread& t : pool) {
    t.join();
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
  on_threads(cases.size(), [&](std::size_t i) {
    const scenario& s = scenarios[cases[i].scenario];
    temporary_directory dir;
    prepare(s, dir);
    outcome o = run_scenario(s, dir, cases[i].plan);
    const walk_case& c = cases[i];
    results[i] = check_case(s, c.baseline == walk_case::no_baseline ? clean[c.scenario] : leading[c.baseline], c, o);
    if (outcomes != nullptr && c.leading == opens_a_path_mark) {
      (*outcomes)[i] = std::move(o);  // the baseline of its follow-ups; others are not kept
    }
  });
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

// ---- personreg-file: every call of each command failed in turn -------------

namespace companion {

// A run of one command of personreg-file in a folder of its own: the files
// there before it (a name missing is no file), what it reads on standard
// input, and its data file after a run without a fault.
struct command_run {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> files;
  std::string input;
};

// The files of a folder, by name, with their bytes; the call record left out.
using folder_image = std::map<std::string, std::string>;

constexpr const char* call_record = "calls";

folder_image image_of_folder(const temporary_directory& dir) {
  folder_image files;
  for (const auto& found : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = found.path().filename().string();
    if (name != call_record) {
      files[name] = found.is_regular_file() ? read_file(found.path().string()) : std::string("(no regular file)");
    }
  }
  return files;
}

struct command_outcome {
  run_result result;
  folder_image after;
  std::vector<recorded_call> calls;
};

command_outcome run_command(const command_run& c, const std::string& plan) {
  temporary_directory dir;
  for (const auto& [name, bytes] : c.files) {
    write_file(dir.file(name), bytes);
  }
  const std::string record = dir.file(call_record);
  std::vector<std::string> argv = {"/usr/bin/env", std::string(test_support::plan_variable) + "=" + plan,
                                   std::string(test_support::record_variable) + "=" + record,
                                   FAULT_SEAM_PERSONREG_FILE_PATH};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  command_outcome o;
  o.result = test_support::run_program({.argv = argv,
                                        .input = test_support::input_text{c.input},
                                        .working_directory = dir.path(),
                                        .time_limit = run_limit()});
  o.after = image_of_folder(dir);
  o.calls = test_support::read_call_record(record);
  return o;
}

const std::string previous_backup = "an earlier backup\n";
const std::string older_numbered = "an older numbered backup\n";

std::vector<command_run> command_runs() {
  const std::string three = test_support::records(stored);
  const std::string torn = three + "tail";
  const std::string csv = "name,age,day,month,year\nAnn Lee,30,1,2,1990\nDora Quist,44,7,7,1979\n";
  const std::string json =
      "[{\"name\":\"Ann Lee\",\"age\":30,\"day\":1,\"month\":2,\"year\":1990},\n"
      " {\"name\":\"Dora Quist\",\"age\":44,\"day\":7,\"month\":7,\"year\":1979}]\n";
  return {
      {"remove, a simple backup over an earlier one",
       {"remove", "2"},
       {{"inform.dat", torn}, {"inform.dat~", previous_backup}},
       ""},
      {"remove, a numbered backup beside an older one",
       {"--backup=numbered", "remove", "1", "3"},
       {{"inform.dat", three}, {"inform.dat.~1~", older_numbered}},
       ""},
      {"remove, no backup", {"--backup=none", "remove", "3"}, {{"inform.dat", three}}, ""},
      {"remove, a new file left by a rewrite that did not end",
       {"remove", "1"},
       {{"inform.dat", three}, {"inform.dat.rewrite-new", "left\n"}},
       ""},
      {"repair, a simple backup over an earlier one",
       {"repair"},
       {{"inform.dat", torn}, {"inform.dat~", previous_backup}},
       ""},
      {"set, a simple backup over an earlier one",
       {"set", "2", "--age", "31", "--name", "Bo"},
       {{"inform.dat", torn}, {"inform.dat~", previous_backup}},
       ""},
      {"import of a CSV file", {"import", "rows.csv"}, {{"inform.dat", three}, {"rows.csv", csv}}, ""},
      {"import of JSON on standard input", {"import", "-"}, {{"inform.dat", three}}, json},
      {"add", {"add", "Ann Lee", "30", "1", "2", "1990"}, {{"inform.dat", three}}, ""},
      {"create", {"create"}, {}, ""},
      {"list as CSV, a torn tail", {"list", "--format", "csv"}, {{"inform.dat", torn}}, ""},
      {"check, a torn tail", {"check"}, {{"inform.dat", torn}}, ""},
  };
}

// The files a run names on standard error, one of which each line about a
// fault names.
const char* const named_files[] = {"inform.dat", "rows.csv", "standard input", "standard output", "the folder ."};

// Faults the command takes in its stride: the same run as without them. A
// short count on the path of one before it is not: an append cut short
// twice gives up.
bool taken_in_stride(kind k, int error, bool follow_up) {
  return error == EINTR || (error == short_count && !follow_up && (k == kind::read || k == kind::write)) ||
         (k == kind::lock && error == EAGAIN);
}

// A fault that must be reported, at a call that changes what is saved or
// opens a file the command needs; at the other calls (the checks of what a
// file is, the set-up of the run, a close of a file only read or already
// synced) a failure is taken for the safe answer, and the run may be the
// same as without it. `appends`: the command appends to the data file, whose
// close it reports with the sync before it (an import goes by the rewrite: it
// only holds the old file, and its close loses nothing).
bool must_be_reported(kind k, const recorded_call& call, const std::string& file, int error, bool appends) {
  if (error == EINTR || error == short_count) {
    return false;
  }
  switch (k) {
    case kind::write:
      return call.fd > 2;
    case kind::sync:
    case kind::name_change:
    case kind::create:
    case kind::attributes:
    case kind::ftruncate:
      return true;
    case kind::open:
      return file != "/dev/null";  // a placeholder for a closed descriptor
    case kind::close:
      return appends && file == "inform.dat";
    default:
      return false;
  }
}

// A class that cannot happen at a call of its kind: not run.
bool cannot_happen(kind k, int error) {
  // A lock of an open file description is never refused for a deadlock.
  return k == kind::lock && error == EDEADLK;
}

// The words a line uses for the system's reason: its text, or the
// program's own words where they say more (a lock the file system does not
// give refuses a rewrite, and an append goes on without it).
std::string reason_words(kind k, int error) {
  if (k == kind::lock && error == ENOLCK) {
    return "cannot be locked here";
  }
  return std::strerror(error);
}

// Faults the walk finds in the program as it is, each for the change that
// mends it: a check that fails at the calls a row names (any call, for a
// row with no entry) is counted and fails nothing until the row goes.
struct known_fault {
  const char* check;  // command_verdict::check
  const char* entry;
  const char* path;
  const char* what;
};
// Empty while the walk finds no fault in the program.
const std::vector<known_fault> known_faults = {};

struct command_case {
  std::size_t run;
  std::size_t call;  // from 1
  recorded_call made;
  std::string file;  // the file the call works on, by its name or its descriptor's
  kind call_kind;
  int error;
  // A fault on a path that another fault opened: that fault's step and its
  // words, else empty.
  std::string leading_plan{};
  std::string leading{};

  std::string plan() const {
    const std::string step =
        error == short_count ? test_support::shorten_call(call, 7) : test_support::fail_call(call, error);
    return leading_plan.empty() ? step : leading_plan + " " + step;
  }
};

// The file each call of a record works on: its path, or for a descriptor
// the path it was opened at (each open takes the lowest free descriptor
// above 2), or "standard input" and so on.
std::vector<std::string> files_of(const std::vector<recorded_call>& calls) {
  static const std::set<std::string> opens = {"open", "open_above_standard", "create_new_file", "open_directory"};
  std::map<int, std::string> open_files = {{0, "standard input"}, {1, "standard output"}, {2, "standard error"}};
  std::vector<std::string> files;
  for (const recorded_call& c : calls) {
    if (!c.path.empty()) {
      files.push_back(c.path);
      if (opens.count(c.entry) != 0) {
        int fd = 3;
        while (open_files.count(fd) != 0) {
          ++fd;
        }
        open_files[fd] = c.path;
      }
    } else {
      const auto found = open_files.find(c.fd);
      files.push_back(found == open_files.end() ? std::string() : found->second);
      if (c.entry == "close" && found != open_files.end()) {
        open_files.erase(found);
      }
    }
  }
  return files;
}

// The cases of every class at calls [from, to) of `calls`.
void add_cases(std::vector<command_case>& cases, std::size_t run, const std::vector<recorded_call>& calls,
               std::size_t from, std::size_t to, const std::string& leading_plan, const std::string& leading) {
  const std::vector<std::string> files = files_of(calls);
  for (std::size_t k = from; k < to && k < calls.size(); ++k) {
    const kind call_kind = kind_of(calls[k].entry);
    for (const int error : classes_of(call_kind)) {
      if (!cannot_happen(call_kind, error)) {
        cases.push_back({run, k + 1, calls[k], files[k], call_kind, error, leading_plan, leading});
      }
    }
  }
}

// A fault taken in stride that opens a path of calls the run without it
// never makes (a short write of the data file cut back and made again, a
// lock asked again after a pause): the path is walked too, once for each
// call and class that opens it.
bool opens_a_path(const command_case& c, std::size_t calls_made, std::size_t calls_without) {
  return c.leading.empty() && taken_in_stride(c.call_kind, c.error, false) && c.error != EINTR &&
         calls_made > calls_without;
}

// What is wrong with one faulted run, or nothing, and the check that found
// it.
struct command_verdict {
  std::string fault;
  const char* check = "";
};

const known_fault* known_fault_of(const command_verdict& verdict, const recorded_call& call, const std::string& file) {
  for (const known_fault& known : known_faults) {
    if (std::strcmp(known.check, verdict.check) == 0 &&
        (known.entry == nullptr || (call.entry == known.entry && file == known.path))) {
      return &known;
    }
  }
  return nullptr;
}

std::string described(const folder_image& files) {
  std::string text;
  for (const auto& [name, bytes] : files) {
    text += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
  }
  return text.empty() ? std::string(" none") : text;
}

command_verdict check_command(const command_run& c, const command_outcome& clean, const command_case& k,
                              const command_outcome& o) {
  const run_result& r = o.result;
  command_verdict verdict;
  const auto fail = [&](const std::string& why, const char* check = "") {
    verdict.fault = why + "\n  " + r.describe() + "\n  standard error: " + r.err + "  files:" + described(o.after);
    verdict.check = check;
    return verdict;
  };
  if (r.signal != 0 || r.timed_out || test_support::sanitizer_report(r.err)) {
    return fail("the run did not end by itself");
  }
  if (k.call <= o.calls.size() && o.calls[k.call - 1].entry != k.made.entry) {
    return fail("the run took another path before the faulted call");
  }
  const bool on_output = k.made.entry == "write" && k.made.fd == 1;
  const bool on_errors = k.made.entry == "write" && k.made.fd == 2;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < r.err.size();) {
    const std::size_t end = std::min(r.err.find('\n', at), r.err.size());
    lines.push_back(r.err.substr(at, end - at));
    // A line of its own, unless the fault cut it.
    if (!on_errors && lines.back().rfind("personreg-file: ", 0) != 0) {
      return fail("a line on standard error that does not begin with the program's name");
    }
    at = end + 1;
  }
  const auto at_name = [](const folder_image& files) {
    const auto found = files.find("inform.dat");
    return found == files.end() ? std::string("(none)") : found->second;
  };
  const auto before = c.files.find("inform.dat");
  const std::string old_bytes = before == c.files.end() ? std::string("(none)") : before->second;
  const std::string data = at_name(o.after);
  const std::string new_bytes = at_name(clean.after);
  // An append whose piece cannot be cut back leaves it, and says so: the
  // old bytes, then part of the new ones.
  const bool piece_said = r.err.find("are left in the file") != std::string::npos && data.size() > old_bytes.size() &&
                          new_bytes.compare(0, data.size(), data) == 0 &&
                          data.compare(0, old_bytes.size(), old_bytes) == 0;
  if (data != old_bytes && data != new_bytes && !piece_said) {
    return fail("inform.dat holds neither the old bytes nor the new ones");
  }
  // A new file of a rewrite that is left is only one that was there
  // before, when the run failed before the lock under which it is removed.
  if (const auto left = o.after.find("inform.dat.rewrite-new");
      left != o.after.end() && (c.files.count(left->first) == 0 || c.files.at(left->first) != left->second)) {
    return fail("the rewrite's new file is left");
  }
  if (!on_output && clean.result.out.compare(0, r.out.size(), r.out) != 0) {
    return fail("standard output is not the run's own output or a prefix of it");
  }
  const bool as_without = r.out == clean.result.out && r.err == clean.result.err && o.after == clean.after;
  if (on_errors) {
    // A report line that cannot be written: everything else as without
    // the fault, the status included.
    if (r.exit_status != clean.result.exit_status || r.out != clean.result.out || o.after != clean.after) {
      return fail("a lost report line changed the run" + first_difference(clean.result.out, r.out));
    }
    return verdict;
  }
  const bool appends = c.arguments[0] == "add";
  if (as_without && r.exit_status == clean.result.exit_status &&
      must_be_reported(k.call_kind, k.made, k.file, k.error, appends)) {
    return fail("a fault at a call that changes what is saved went unreported", "unreported");
  }
  if (taken_in_stride(k.call_kind, k.error, !k.leading.empty()) || r.exit_status == clean.result.exit_status) {
    if (r.exit_status != clean.result.exit_status || !as_without) {
      return fail(std::string(r.exit_status == clean.result.exit_status
                                  ? "the status of a run without the fault, yet not its run"
                                  : "a fault taken in stride changed the run") +
                  first_difference(clean.result.out, r.out));
    }
    return verdict;
  }
  if (r.exit_status != 2) {
    return fail("a failure of the system, yet not status 2");
  }
  // Memory that cannot be had ends the run with its one line, and every
  // command takes its memory before it touches a file.
  if (k.call_kind == kind::memory) {
    if (lines.size() != 1 || lines[0].find("out of memory: ") == std::string::npos) {
      return fail("memory that cannot be had, yet not the out-of-memory line alone", "reason");
    }
    if (o.after != folder_image(c.files.begin(), c.files.end())) {
      return fail("memory that cannot be had, yet a file changed", "names");
    }
    return verdict;
  }
  const std::string reason = reason_words(k.call_kind, k.error);
  // On the mend of a short write (the piece cut back, the rest written
  // again), the line gives the short write's reason, a full disk, and says
  // what is left, as the register's line does.
  const bool mending_short_write = k.leading == "write short count" && k.made.fd > 2;
  const auto names_the_fault = [&](const std::string& line) {
    return (line.find(reason) != std::string::npos ||
            (mending_short_write && line.find(std::strerror(ENOSPC)) != std::string::npos)) &&
           std::any_of(std::begin(named_files), std::end(named_files),
                       [&](const char* file) { return line.find(file) != std::string::npos; });
  };
  if (k.error != short_count && std::none_of(lines.begin(), lines.end(), names_the_fault)) {
    return fail("no line names the reason \"" + reason + "\" and the file", "reason");
  }
  if (r.err.find("nothing was") != std::string::npos) {
    if (data != old_bytes) {
      return fail("\"nothing was ...\" said, yet inform.dat changed", "nothing was");
    }
    // Less only the rewrite's own names that were left before and are
    // cleaned up under the lock.
    folder_image wanted = c.files;
    for (const std::string_view suffix : {".rewrite-new", ".rewrite-old"}) {
      if (const std::string own = "inform.dat" + std::string(suffix); o.after.count(own) == 0) {
        wanted.erase(own);
      }
    }
    if (o.after != wanted) {
      return fail("\"nothing was ...\" said, yet the names beside the data file changed: before" + described(wanted),
                  "names");
    }
  }
  return verdict;
}

std::vector<command_verdict> run_cases(const std::vector<command_run>& runs, const std::vector<command_outcome>& clean,
                                       const std::vector<command_case>& cases,
                                       std::vector<std::vector<recorded_call>>& opened) {
  std::vector<command_verdict> verdicts(cases.size());
  opened.assign(cases.size(), {});
  on_threads(cases.size(), [&](std::size_t i) {
    const command_case& c = cases[i];
    command_outcome o = run_command(runs[c.run], c.plan());
    verdicts[i] = check_command(runs[c.run], clean[c.run], c, o);
    if (verdicts[i].fault.empty() && opens_a_path(c, o.calls.size(), clean[c.run].calls.size())) {
      opened[i] = std::move(o.calls);
    }
  });
  return verdicts;
}

}  // namespace companion

// Each recorded call of each command failed with every class of its kind,
// one at a time, and the calls of the paths such faults open (each failed
// after the fault that opened it): the run ends by itself; a fault it takes
// in stride (a signal, a short count, a lock held a moment) changes
// nothing; the status of the run without the fault means its very run; any
// other end is status 2 with a line naming the system's reason and the
// file; inform.dat holds the old bytes or the new ones, never anything
// else, and no new file of a rewrite is left; a run that says nothing was
// changed left inform.dat as it was, and every name beside it.
TEST(fault_walk, every_call_of_personreg_file_fails_with_every_class_of_its_kind) {
  const std::vector<companion::command_run> runs = companion::command_runs();
  std::vector<companion::command_outcome> clean;
  std::vector<companion::command_case> first;
  std::size_t calls_recorded = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    clean.push_back(companion::run_command(runs[i], ""));
    const companion::command_outcome& o = clean.back();
    ASSERT_TRUE(o.result.exit_status == 0 || (o.result.exit_status == 1 && runs[i].arguments[0] == "list") ||
                (o.result.exit_status == 1 && runs[i].arguments[0] == "check"))
        << runs[i].name << ": " << o.result.describe() << o.result.err;
    ASSERT_FALSE(o.calls.empty()) << runs[i].name << ": no calls recorded";
    calls_recorded += o.calls.size();
    companion::add_cases(first, i, o.calls, 0, o.calls.size(), "", "");
  }
  if (test_support::runs_under_emulator) {
    // One run at a time there: an even sample of about the register's size.
    std::vector<companion::command_case> sampled;
    const std::size_t stride = std::max<std::size_t>(1, first.size() / emulator_cases);
    for (std::size_t i = 0; i < first.size(); i += stride) {
      sampled.push_back(first[i]);
    }
    first = std::move(sampled);
  }

  const auto started = std::chrono::steady_clock::now();
  std::vector<std::vector<recorded_call>> opened;
  const std::vector<companion::command_verdict> first_verdicts = companion::run_cases(runs, clean, first, opened);
  std::vector<companion::command_case> second;
  std::set<std::tuple<std::size_t, std::string, int>> paths_walked;  // by run, entry and class
  for (std::size_t i = 0; i < first.size(); ++i) {
    const companion::command_case& c = first[i];
    if (opened[i].empty() || !paths_walked.insert({c.run, c.made.entry, c.error}).second) {
      continue;
    }
    const auto [from, to] = new_path(opened[i], clean[c.run].calls, c.call);
    companion::add_cases(second, c.run, opened[i], from, to, c.plan(), c.made.entry + " " + class_name(c.error));
  }
  std::vector<std::vector<recorded_call>> unused;
  const std::vector<companion::command_verdict> second_verdicts = companion::run_cases(runs, clean, second, unused);
  const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);

  std::size_t failures = 0;
  std::map<std::string, std::size_t> waiting;  // by known fault
  const auto account = [&](const companion::command_case& c, const companion::command_verdict& v) {
    const std::string where = std::string(runs[c.run].name) + ": call " + std::to_string(c.call) + " (" + c.made.entry +
                              " " + std::to_string(c.made.fd) + " " + c.made.path + ") with " + class_name(c.error) +
                              (c.leading.empty() ? "" : " after " + c.leading) + ": ";
    if (v.fault.empty()) {
      return;
    }
    if (const companion::known_fault* known = companion::known_fault_of(v, c.made, c.file); known != nullptr) {
      ++waiting[known->what];
      std::cout << "[  NOTE    ] waiting for a mend: " << where << v.fault << "\n";
    } else if (++failures <= 40) {
      ADD_FAILURE() << where << v.fault;
    }
  };
  for (std::size_t i = 0; i < first.size(); ++i) {
    account(first[i], first_verdicts[i]);
  }
  for (std::size_t i = 0; i < second.size(); ++i) {
    account(second[i], second_verdicts[i]);
  }
  EXPECT_EQ(failures, 0u);
  std::cout << calls_recorded << " calls recorded in " << runs.size() << " runs of personreg-file; "
            << first.size() + second.size() << " faulted runs (" << second.size()
            << " on the paths that faults opened) in " << took.count() << " ms\n";
  for (const auto& [what, count] : waiting) {
    std::cout << "  waiting for a mend: " << what << ": " << count << " case(s) do not hold yet\n";
  }
}
