#pragma once
// The one way the programs tell of a failure: a report line, and the exit
// status it gives the run. The console's streams and services, the data
// file's users and the dialogues all report through this interface; the one
// implementation, diagnostics, alone writes the lines (to standard error)
// and keeps the status. Outside it stays only the out-of-memory line of
// runtime/allocation.cpp, which must be written without allocating.
//
// A line is "<program>: " and what the caller writes into a report_line:
// what failed, which file or stream, the system's reason. The line is begun
// when the report_line is made and ended, whole, with its status noted,
// when it goes: no line is begun that is not ended.

#include "console/text_writer.hpp"
#include "system/failure.hpp"

namespace console {

// The exit statuses of the three programs, and the status a report line
// gives the run: 0 leaves it as it is (a command that succeeded); 1 is a
// refusal (a data file that cannot be opened, an input that ended inside a
// person; personreg-file's findings); 2 a failure of the system. Which of 1
// and 2 a run keeps when it met both, each program tells its diagnostics.
inline constexpr int unchanged_status = 0;
inline constexpr int refusal_status = 1;
inline constexpr int system_failure_status = 2;

class report_line;

// Only a report_line can make one: the begin and the end of a line are
// reached through it alone.
class line_key {
  friend class report_line;
  line_key() = default;
};

class report {
 public:
  // Starts a line; report_line writes the rest of it into the writer given.
  virtual text_writer& begin_line(line_key) = 0;
  // Ends the line and notes `status` for the run.
  virtual void end_line(line_key, int status) = 0;

 protected:
  ~report() = default;
};

// One report line, begun when it is made and ended when it goes:
//   report_line(report, system_failure_status) << "cannot read " << path;
class report_line {
 public:
  report_line(report& to, int status) : to_(to), text_(to.begin_line(line_key())), status_(status) {}
  ~report_line() { to_.end_line(line_key(), status_); }
  report_line(const report_line&) = delete;
  report_line& operator=(const report_line&) = delete;

  template <typename item>
  report_line& operator<<(const item& text) {
    text_ << text;
    return *this;
  }
  // "what file: reason", the form of the console's and the register's lines.
  report_line& operator<<(const system_floor::failure& failed) {
    text_ << failed.what << " " << failed.file << ": " << system_floor::reason_text(failed);
    return *this;
  }

 private:
  report& to_;
  text_writer& text_;
  int status_;
};

// One whole line "what file: reason" with `status`.
inline void report_failure(report& to, const system_floor::failure& failed, int status) {
  report_line(to, status) << failed;
}

}  // namespace console
