#include "console/terminal_console.hpp"

#include "console/key_wait.hpp"

namespace console {

void terminal_console::clear_screen() {
  if (out_.is_terminal()) {
    out_.write_raw("\x1b[H\x1b[2J");
  }
}

void terminal_console::wait_for_key() {
  out_.flush();
  wait_for_key_press();
}

}  // namespace console
