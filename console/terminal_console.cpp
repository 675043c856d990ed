/*
 * Clears a real terminal's screen and waits for a key, reporting a wait that failed.
 */
#include "console/terminal_console.hpp"

#include <cstring>

#include "console/key_wait.hpp"
#include "console/report.hpp"

namespace console {

void terminal_console::clear_screen() {
  if (out_.is_terminal()) {
    out_.write_raw("\x1b[H\x1b[2J");
  }
}

void terminal_console::wait_for_key() {
  // Prompt text may still be in the buffer and must show before the wait.
  out_.flush();
  const int reason = wait_for_key_press();
  if (reason != 0 && report_ != nullptr) {
    report_->begin_line() << "cannot open /dev/tty to wait for a key: " << std::strerror(reason);
    report_->end_line(unchanged_status);
  }
}

}  // namespace console
