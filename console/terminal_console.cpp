/*
 * Passes screen clearing and key waits on to the real terminal, and reports a wait that failed.
 */
#include "console/terminal_console.hpp"

#include "console/key_wait.hpp"
#include "console/report.hpp"
#include "system/terminal_mode.hpp"

namespace console {

void terminal_console::clear_screen() {
  if (out_.is_terminal()) {
    out_.write_raw("\x1b[H\x1b[2J");
  }
}

void terminal_console::wait_for_key() {
  // Pending text has to go out first, or the wait would begin before the user sees the prompt.
  out_.flush();
  const int reason = wait_for_key_press();
  if (reason != 0 && report_ != nullptr) {
    report_line(*report_, unchanged_status) << "cannot open " << system_floor::key_terminal_name
                                            << " to wait for a key: " << system_floor::error_text(reason);
  }
}

}  // namespace console
