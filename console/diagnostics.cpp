#include "console/diagnostics.hpp"

#include <cstring>
#include <unistd.h>

namespace console {
namespace {

// True when both writers go to one and the same terminal (by its name: a
// terminal has one).
bool same_terminal(const text_writer& a, const text_writer& b) {
  if (!a.is_terminal() || !b.is_terminal()) {
    return false;
  }
  char name_a[256];
  char name_b[256];
  return ::ttyname_r(a.descriptor(), name_a, sizeof name_a) == 0 &&
         ::ttyname_r(b.descriptor(), name_b, sizeof name_b) == 0 && std::strcmp(name_a, name_b) == 0;
}

}  // namespace

diagnostics::diagnostics(text_writer& out, text_writer& err, std::string_view program)
    : out_(out), err_(err), program_(program), shared_terminal_(same_terminal(out, err)) {
  out_.set_failure_listener(this);
  previous_key_wait_listener_ = exchange_key_wait_failure_listener(this);
}

diagnostics::~diagnostics() {
  exchange_key_wait_failure_listener(previous_key_wait_listener_);
  out_.set_failure_listener(nullptr);
  if (in_ != nullptr) {
    in_->set_failure_listener(nullptr);
  }
}

void diagnostics::watch_input(text_reader& in) {
  in_ = &in;
  in.set_failure_listener(this);
}

void diagnostics::on_read_failure(int reason) {
  input_failed_ = true;
  begin_line() << "cannot read standard input: " << std::strerror(reason);
  end_line();
}

void diagnostics::on_key_wait_failure(int reason) {
  begin_line() << "cannot open /dev/tty to wait for a key: " << std::strerror(reason);
  end_line();
}

text_writer& diagnostics::begin_line() {
  out_.flush();
  if (shared_terminal_ && !out_.at_line_start() && out_.total_written() != output_seen_) {
    err_ << "\n";
  }
  output_seen_ = out_.total_written();
  return err_ << program_ << ": ";
}

void diagnostics::end_line() {
  err_ << "\n";
  err_.flush();
}

void diagnostics::on_write_failure(int reason) {
  // Not begin_line(): standard output is what failed, there is nothing to
  // pass on and no open line to end.
  err_ << program_ << ": cannot write standard output: " << std::strerror(reason);
  end_line();
}

int diagnostics::exit_status(int dialogue_status) {
  out_.flush();
  if (dialogue_status != 0) {
    return dialogue_status;
  }
  return out_.failed() || input_failed_ || system_failed_ ? system_failure_status : 0;
}

}  // namespace console
