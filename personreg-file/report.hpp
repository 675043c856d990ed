#pragma once
// The statuses and the report lines of personreg-file: every line on
// standard error is "personreg-file: FILE: what", with the system's reason
// where there is one.

#include <cerrno>
#include <cstring>

#include "console/diagnostics.hpp"
#include "console/text_writer.hpp"
#include "personreg/person_file.hpp"

namespace regfile {

inline constexpr int status_success = 0;
inline constexpr int status_findings = 1;  // findings, or refused
inline constexpr int status_failure = 2;

inline const char* reason_text(int reason) { return std::strerror(reason); }

// The run's output streams and its report lines about one file.
struct run_streams {
  console::text_writer& out;
  console::text_writer& err;
  console::diagnostics& report;

  // Starts "personreg-file: FILE: "; the caller writes the rest and ends it
  // with report.end_line(status).
  console::text_writer& line(const char* file) { return report.begin_line() << file << ": "; }
  // "personreg-file: FILE: what: reason", and for a data file that is not
  // there the command that makes one; status 2.
  void open_failure(const char* file, const char* what, const reg::file_failure& failure) {
    console::text_writer& text = line(file);
    text << what << ": " << reg::reason_text(failure);
    if (failure.kind == reg::failure_kind::system && failure.error == ENOENT) {
      text << " (an empty register is made with: personreg-file create)";
    }
    report.end_line(status_failure);
  }
  // One whole line "personreg-file: FILE: what: reason", with the status it
  // gives the run.
  void failure(const char* file, const char* what, int reason, int status = status_failure) {
    console::text_writer& text = line(file);
    if (what != nullptr && *what != '\0') {
      text << what << ": ";
    }
    text << reason_text(reason);
    report.end_line(status);
  }
};

}  // namespace regfile
