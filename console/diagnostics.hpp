#pragma once
// The programs' reports on standard error, and their exit status: the one
// implementation of console::report (report.hpp).
//
// Every report is one line: the program's name, what failed (naming the file
// or the stream) and the system's reason. Standard output keeps the
// dialogue's bytes: its pending output is passed on before a report, and
// when standard output and standard error are the same terminal and the
// dialogue's last line is still open (a prompt waiting for its answer), the
// report starts on a line of its own.
//
// The writer of standard output, the reader of standard input and the
// console services given to the constructor report through it: a failed write of standard output is
// reported once, when it happens, and the dialogue goes on (nothing typed is
// lost); a read error of standard input is reported once, and the dialogue
// takes it for the end of its input. Both give status 2.

#include <cstddef>
#include <cstdint>

#include "console/console.hpp"
#include "console/report.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace console {

// Which status a run keeps when it met both a refusal (1) and a failure of
// the system (2); 0 gives way to either.
enum class status_precedence : std::uint8_t {
  refusal_first,  // 1 over 2 over 0: complexcalc and personreg
  failure_first,  // 2 over 1 over 0: personreg-file
};

class diagnostics final : public report {
 public:
  // Reports go to `err` under the name `program`; `out`, `in` and the
  // console services report through this object for as long as it lives.
  // The run's status follows `precedence`.
  diagnostics(text_writer& out, text_reader& in, text_writer& err, console_services& services, const char* program,
              status_precedence precedence);
  ~diagnostics();
  diagnostics(const diagnostics&) = delete;
  diagnostics& operator=(const diagnostics&) = delete;

  // Notes `status` for the run with no line (report lines that cannot be
  // written anywhere still count, and so does the status a command gives).
  void note(int status);
  // From now on report lines are dropped, not written: standard error is a
  // file they must not go into. The status still tells of every failure.
  void keep_lines_off_errors();

  // The run's exit status: the status noted that comes first by the
  // precedence, else 0. Passes on the output first.
  int exit_status();

  // For the out-of-memory line of runtime/, which is written without this
  // class: the name that reports carry (that of the last diagnostics made,
  // or null before the first), and whether standard error is to get no line.
  static const char* program_name() { return current_program_; }
  static bool errors_kept_off() { return errors_kept_off_; }

  text_writer& begin_line(line_key) override;
  void end_line(line_key, int status) override;

 private:
  text_writer& out_;
  text_reader& in_;
  text_writer& err_;
  console_services& services_;
  const char* program_;
  bool shared_terminal_;
  // The status that a refusal or a failure of the system gives way to.
  int outranked_ = system_failure_status;
  int status_ = unchanged_status;
  // How much of standard output had been written when a report last ended
  // its open line: a second report in a row needs no new line.
  std::size_t output_seen_ = 0;

  // Inline, so that the out-of-memory line reads it without linking this
  // class's code.
  static inline const char* current_program_ = nullptr;
  static inline bool errors_kept_off_ = false;
};

}  // namespace console
