#include "console/diagnostics.hpp"

#include "system/system_calls.hpp"

namespace console {
namespace {

// True when both writers go to one and the same terminal.
bool same_terminal(const text_writer& a, const text_writer& b) {
  return a.is_terminal() && b.is_terminal() && system_floor::same_terminal(a.descriptor(), b.descriptor());
}

}  // namespace

diagnostics::diagnostics(text_writer& out, text_reader& in, text_writer& err, console_services& services,
                         const char* program, status_precedence precedence)
    : out_(out),
      in_(in),
      err_(err),
      services_(services),
      program_(program),
      shared_terminal_(same_terminal(out, err)),
      outranked_(precedence == status_precedence::refusal_first ? system_failure_status : refusal_status) {
  current_program_ = program;
  errors_kept_off_ = false;
  out_.set_report(this);
  in_.set_report(this);
  services_.set_report(this);
}

diagnostics::~diagnostics() {
  out_.set_report(nullptr);
  in_.set_report(nullptr);
  services_.set_report(nullptr);
}

text_writer& diagnostics::begin_line(line_key) {
  // A failed standard output has nothing to pass on and no open line to
  // end (its own failure is what is reported).
  if (!out_.failed()) {
    out_.flush();
    if (shared_terminal_ && !out_.at_line_start() && out_.total_written() != output_seen_) {
      err_ << "\n";
    }
    output_seen_ = out_.total_written();
  }
  return err_ << program_ << ": ";
}

void diagnostics::end_line(line_key, int status) {
  err_ << "\n";
  err_.flush();
  note(status);
}

void diagnostics::note(int status) {
  if (status != unchanged_status && (status_ == unchanged_status || status_ == outranked_)) {
    status_ = status;
  }
}

void diagnostics::keep_lines_off_errors() {
  err_.drop_output();
  errors_kept_off_ = true;
}

int diagnostics::exit_status() {
  out_.flush();
  return status_;
}

}  // namespace console
