#include "console/terminal_console.hpp"

#include "console/key_wait.hpp"

namespace console {
namespace {

key_wait_failure_listener* failure_listener = nullptr;

}  // namespace

key_wait_failure_listener* exchange_key_wait_failure_listener(key_wait_failure_listener* listener) {
  key_wait_failure_listener* const previous = failure_listener;
  failure_listener = listener;
  return previous;
}

void terminal_console::clear_screen() {
  if (out_.is_terminal()) {
    out_.write_raw("\x1b[H\x1b[2J");
  }
}

void terminal_console::wait_for_key() {
  out_.flush();
  const int reason = wait_for_key_press();
  if (reason != 0 && failure_listener != nullptr) {
    failure_listener->on_key_wait_failure(reason);
  }
}

}  // namespace console
