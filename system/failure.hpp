#pragma once
// What a failed step tells its reporter: what was done, in the words of the
// report line ("cannot open"), to which file or stream, and why: an error
// code of the system, or a named kind where the system gave none. Every
// operation on the data file and every step of personreg-file that can
// fail gives one back; the reporter lays the line out.

#include <cstdint>

#include "system/error_text.hpp"

namespace system_floor {

// Why a step failed.
enum class failure_kind : std::uint8_t {
  none,                // it did not fail
  system,              // the system refused it; the code is in `error`
  not_a_regular_file,  // the name leads to a FIFO, a device, a socket or a directory
  name_gone,           // the name was removed or renamed while its lock was waited for
  cannot_lock,         // the file system takes no lock
  name_keeps_moving,   // replaced under the name again and again while its lock was waited for
  symbolic_link,       // the name is a symbolic link, where a file is replaced by its name
};

struct failure {
  const char* what = nullptr;  // "cannot open", as the report line says it
  const char* file = nullptr;  // the file or the stream, as the line names it
  error_code error = 0;        // for failure_kind::system
  failure_kind kind = failure_kind::none;

  static failure of_error(const char* what, const char* file, error_code error) {
    return {what, file, error, failure_kind::system};
  }
  static failure of_kind(const char* what, const char* file, failure_kind kind) { return {what, file, 0, kind}; }
  // No conversion to bool: a call that gives a failure reads as the failure
  // it gives, never as a success.
  bool failed() const { return kind != failure_kind::none; }
  // True for a failure of the system with `code`.
  bool is_error(error_code code) const { return kind == failure_kind::system && error == code; }
};

// The reason as a report line gives it: the system's text for an error
// code (error_text), or the words of the kind.
const char* reason_text(const failure& failed);

}  // namespace system_floor
