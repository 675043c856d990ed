#pragma once
// The programs' reports on standard error, and their exit status.
//
// Every report is one line: the program's name, what failed (naming the file
// or the stream) and the system's reason. Standard output keeps the
// dialogue's bytes: its pending output is passed on before a report, and
// when standard output and standard error are the same terminal and the
// dialogue's last line is still open (a prompt waiting for its answer), the
// report starts on a line of its own.
//
// A read error of standard input (of the reader given to watch_input) is
// reported once, when it happens, and the run ends with status 2 unless it
// ends with a status of its own; the dialogue takes it for the end of its
// input.
//
// A failed write of standard output is reported once, when it happens; the
// dialogue goes on (nothing typed is lost), and the run ends with status 2
// unless it ends with a status of its own. Status 2 is that of every failure
// of the system the run meets: standard output that cannot be written, and
// memory that runs out.
//
// A key wait that cannot be made because the terminal cannot be opened
// (console/key_wait.hpp) is reported, each time, while this object lives;
// the status stays as it was, since nothing the user typed or the program
// wrote was lost.

#include <cstddef>
#include <string_view>

#include "console/terminal_console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace console {

// The exit status of a run that met a failure of the system: standard output
// could not be written, or memory ran out.
inline constexpr int system_failure_status = 2;

class diagnostics final : private write_failure_listener,
                          private read_failure_listener,
                          private key_wait_failure_listener {
 public:
  // Reports go to `err` under the name `program`; failed writes of `out`
  // are reported for as long as this object lives.
  diagnostics(text_writer& out, text_writer& err, std::string_view program);
  ~diagnostics();
  diagnostics(const diagnostics&) = delete;
  diagnostics& operator=(const diagnostics&) = delete;

  // Reports a read error of `in`, for as long as this object lives.
  void watch_input(text_reader& in);
  // True once standard input gave a read error.
  bool input_failed() const { return input_failed_; }
  // True once something went wrong that ends the run with status 2 unless
  // it ends with a status of its own.
  void note_system_failure() { system_failed_ = true; }

  // Starts a report line: passes on the dialogue's output, then writes the
  // program's name and ": ". The caller writes the rest; end_line() ends it.
  text_writer& begin_line();
  // Ends the report line and passes it on.
  void end_line();

  // The run's exit status: the dialogue's own when it is not 0, else 2 when
  // standard output could not be written, standard input could not be read
  // or a system failure was noted, else 0. Passes on the output first.
  int exit_status(int dialogue_status);

 private:
  void on_write_failure(int reason) override;
  void on_read_failure(int reason) override;
  void on_key_wait_failure(int reason) override;

  text_writer& out_;
  text_writer& err_;
  std::string_view program_;
  bool shared_terminal_;
  text_reader* in_ = nullptr;
  key_wait_failure_listener* previous_key_wait_listener_ = nullptr;
  bool input_failed_ = false;
  bool system_failed_ = false;
  // How much of standard output had been written when a report last ended
  // its open line: a second report in a row needs no new line.
  std::size_t output_seen_ = 0;
};

}  // namespace console
