#pragma once
// The one way the programs tell of a failure: a report line, and the exit
// status it gives the run. The console's streams and services, the data
// file's users and the dialogues all report through this interface; the one
// implementation, diagnostics, alone writes the lines (to standard error)
// and keeps the status. Outside it stays only the out-of-memory line of
// runtime/allocation.cpp, which must be written without allocating.
//
// A line is "<program>: " and what the caller writes between begin_line()
// and end_line(): what failed, which file or stream, the system's reason.

namespace console {

class text_writer;

// The exit statuses a report gives the run. A refusal (a data file that
// cannot be opened, an input that ended inside a person) keeps its status
// over a failure of the system met in the same run.
inline constexpr int unchanged_status = 0;
inline constexpr int refusal_status = 1;
inline constexpr int system_failure_status = 2;

class report {
 public:
  // Starts a line; the caller writes the rest of it into the writer given.
  virtual text_writer& begin_line() = 0;
  // Ends the line and notes `status` for the run.
  virtual void end_line(int status) = 0;

 protected:
  ~report() = default;
};

}  // namespace console
