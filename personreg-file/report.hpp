#pragma once
// The report lines of personreg-file: every line on standard error is
// "personreg-file: FILE: what", with the reason where there is one. The
// statuses are the console's (console/report.hpp): 0 success, 1 findings or
// refused, 2 failure, the last over the other two.

#include <cstdint>

#include "console/diagnostics.hpp"
#include "console/report.hpp"
#include "console/text_writer.hpp"
#include "system/failure.hpp"

namespace personreg_file {

using console::refusal_status;
using console::system_failure_status;
using console::unchanged_status;

// The run's output streams and its report lines about one file.
struct run_streams {
  console::text_writer& out;
  console::text_writer& err;
  console::diagnostics& report;

  // One whole line "personreg-file: FILE: what: reason" (FILE is the
  // failure's file; no "what: " when it has no words), with the status it
  // gives the run.
  void failure(const system_floor::failure& failed, int status = system_failure_status);
  // The same for a data file that cannot be opened; for one that is not
  // there, the line names the command that makes one.
  void open_failure(const system_floor::failure& failed);
};

// A line "personreg-file: FILE: ", begun when it is made; the caller writes
// the rest, and it is ended, with `status` noted, when it goes.
class file_line : public console::report_line {
 public:
  file_line(run_streams& streams, const char* file, int status) : report_line(streams.report, status) {
    *this << file << ": ";
  }
};

// "personreg-file COMMAND", with "--file PATH" before the command when the
// data file is not the default one: a command the user can run next on the
// file this run worked on.
struct command_hint {
  const char* path;
  const char* command;
};
console::report_line& operator<<(console::report_line& line, const command_hint& hint);

// "PATH: a torn tail of N bytes after the last whole record: what is
// appended would be read out of step; NOTHING (personreg-file repair cuts
// it)", status 1: add and import refuse such a file.
void refuse_torn_tail(run_streams& streams, const char* path, std::uint64_t tail, const char* nothing);

}  // namespace personreg_file
