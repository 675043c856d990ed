#pragma once
// How the programs run their dialogue: standard input, output and error as
// the console's text streams (input tied to output), the console services on
// the real terminal. First the standard descriptors are set up as the floor
// does it (system_floor::set_up_standard_descriptors): a closed one is given
// a placeholder that fails as the closed one would, and SIGXFSZ is ignored,
// so that a write past a file-size limit (of the data file, or of standard
// output when it is a file) fails with EFBIG and is reported, instead of
// ending the program.

#include "console/terminal_console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "system/system_calls.hpp"

namespace console {

// Runs `dialogue(in, out, err, services)` on descriptors 0, 1 and 2 and
// returns its exit status. The services are a `Services` made over standard
// output: the real terminal's, unless a program that clears no screen and
// waits for no key gives services of its own (and so links no key wait).
template <class Services = terminal_console, class Dialogue>
int run_on_console(Dialogue dialogue) {
  system_floor::set_up_standard_descriptors();
  text_writer out(1);
  text_writer err(2);
  text_reader in(0, &out);
  Services services(out);
  return dialogue(in, out, err, services);
}

}  // namespace console
