#pragma once
// The console services on the real terminal.

#include "console/console.hpp"
#include "console/text_writer.hpp"

namespace console {

class terminal_console final : public console_services {
 public:
  explicit terminal_console(text_writer& out) : out_(out) {}
  // On a terminal: cursor home, then erase the display. Elsewhere nothing,
  // so that a transcript stays clean.
  void clear_screen() override;
  // A wait that cannot be made because the terminal cannot be opened
  // (console/key_wait.hpp) gives its line through the report, the status
  // unchanged, and the dialogue goes on as after a key.
  void wait_for_key() override;
  void set_report(report* to) override { report_ = to; }

 private:
  text_writer& out_;
  report* report_ = nullptr;
};

}  // namespace console
