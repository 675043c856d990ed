#pragma once
// The whole run of complexcalc: two complex numbers of each element type
// read and echoed, the menu until 1, 2 or 3 is chosen, the three results of
// that operation, and a key.

#include "console/console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace complexcalc {

// Runs the dialogue on the given streams; `err` gets one line for a run whose
// input ended before an operation was chosen, one when standard input cannot
// be read (its read error is no end: that line is then not written), and one
// when standard output cannot be written. Returns the exit status: 2 when
// standard input could not be read, else 1 when the input ended at the menu,
// else 2 when standard output could not be written, else 0.
int run_calculator(console::text_reader& in, console::text_writer& out, console::text_writer& err,
                   console::console_services& services);

}  // namespace complexcalc
