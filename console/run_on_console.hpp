#pragma once
// How both programs run their dialogue: standard input, output and error as
// the console's text streams (input tied to output), the console services on
// the real terminal, and SIGXFSZ ignored, so that a write past a file-size
// limit (of the data file, or of standard output when it is a file) fails
// with EFBIG and is reported, instead of ending the program.
//
// A standard descriptor that the program was started without (`1>&-`) is
// first given a placeholder, so that no file the program opens lands on it
// and takes the dialogue's text or the reports for its own. Each placeholder
// fails as the closed descriptor would: on 0, /dev/null open for writing
// only, so that a read fails with EBADF (a read error, not an empty input);
// on 1 and 2, /dev/null open for reading only, so that a write fails with
// EBADF (a closed standard output stays a reported failure; a closed
// standard error stays silent).

#include <csignal>
#include <fcntl.h>

#include "console/system_calls.hpp"
#include "console/terminal_console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace console {

// Opens the placeholders, in the order 0, 1, 2: an open takes the lowest
// free descriptor, which is then the one that was closed.
inline void hold_closed_standard_descriptors() {
  const unsigned closed = system_calls::closed_standard_descriptors();
  if (closed == 0) {
    return;
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if ((closed & (1u << fd)) != 0) {
      const int placeholder = system_calls::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
      if (placeholder > 2) {
        system_calls::close(placeholder);  // not where it was meant to go
      }
    }
  }
}

// Runs `dialogue(in, out, err, services)` on descriptors 0, 1 and 2 and
// returns its exit status.
template <class Dialogue>
int run_on_console(Dialogue dialogue) {
  hold_closed_standard_descriptors();
  system_calls::ignore_signal(SIGXFSZ);
  text_writer out(1);
  text_writer err(2);
  text_reader in(0, &out);
  terminal_console services(out);
  return dialogue(in, out, err, services);
}

}  // namespace console
