#pragma once
// How both programs run their dialogue: standard input, output and error as
// the console's text streams (input tied to output), the console services on
// the real terminal, and SIGXFSZ ignored, so that a write past a file-size
// limit (of the data file, or of standard output when it is a file) fails
// with EFBIG and is reported, instead of ending the program.

#include <csignal>

#include "console/system_calls.hpp"
#include "console/terminal_console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace console {

// Runs `dialogue(in, out, err, services)` on descriptors 0, 1 and 2 and
// returns its exit status.
template <class Dialogue>
int run_on_console(Dialogue dialogue) {
  system_calls::ignore_signal(SIGXFSZ);
  text_writer out(1);
  text_writer err(2);
  text_reader in(0, &out);
  terminal_console services(out);
  return dialogue(in, out, err, services);
}

}  // namespace console
