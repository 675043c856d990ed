#pragma once
// The console services on the real terminal.

#include "console/console.hpp"
#include "console/text_writer.hpp"

namespace console {

// Hears that a key wait could not be made, with the errno of the open of
// the terminal.
class key_wait_failure_listener {
 public:
  virtual void on_key_wait_failure(int reason) = 0;

 protected:
  ~key_wait_failure_listener() = default;
};

// The listener of every terminal console's failed key waits, one for the
// process (the run's diagnostics sets itself while it lives; the programs
// run one dialogue at a time, on one thread). Gives the one it replaces.
key_wait_failure_listener* exchange_key_wait_failure_listener(key_wait_failure_listener* listener);

class terminal_console final : public console_services {
 public:
  explicit terminal_console(text_writer& out) : out_(out) {}
  // On a terminal: cursor home, then erase the display. Elsewhere nothing,
  // so that a transcript stays clean.
  void clear_screen() override;
  // A wait that cannot be made (console/key_wait.hpp) is told to the
  // listener, and the dialogue goes on as after a key.
  void wait_for_key() override;

 private:
  text_writer& out_;
};

}  // namespace console
