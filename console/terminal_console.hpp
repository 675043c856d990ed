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
  void wait_for_key() override;

 private:
  text_writer& out_;
};

}  // namespace console
