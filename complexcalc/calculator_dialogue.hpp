#pragma once
// The whole run of complexcalc: two complex numbers of each element type
// read and echoed, the menu until 1, 2 or 3 is chosen, the three results of
// that operation, and a key.

#include "console/console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace calc {

// Runs the dialogue on the given streams; `err` gets the one message of a run
// whose input ended before an operation was chosen. Returns the exit status:
// 0 after an operation, 1 when the input ended at the menu.
int run_calculator(console::text_reader& in, console::text_writer& out, console::text_writer& err,
                   console::console_services& services);

}  // namespace calc
