#include "console/terminal_console.hpp"

#include "console/key_wait.hpp"
#include "console/report.hpp"

namespace console {

void terminal_console::clear_screen() {
  if (out_.is_terminal()) {
    out_.write_raw("\x1b[H\x1b[2J");
  }
}

void terminal_console::wait_for_key() {
  out_.flush();
  const int reason = wait_for_key_press();
  if (reason != 0 && report_ != nullptr) {
    report_line(*report_, unchanged_status)
        << "cannot open /dev/tty to wait for a key: " << system_floor::error_text(reason);
  }
}

}  // namespace console
