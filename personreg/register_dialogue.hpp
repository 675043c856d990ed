#pragma once
// The whole run of personreg: the input loop that appends typed persons to
// the data file, the listing of the file, the record picked by number, the
// table of all records loaded into an array, and the persons of that array
// whose birth date passes a range test.

#include "console/console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace personreg {

// Runs the dialogue on the data file at `data_path` ("inform.dat" in the
// program). `err` gets one line for each failure, when it happens (the lines
// and their statuses are listed in the manual page, DIAGNOSTICS), unless
// `err` is the data file itself; `out` gets nothing at all when it is the
// data file. Returns the exit status: 1 when the data file cannot be opened
// or the input ended inside a person, else 2 when a person was lost, the
// data file could not be read, the table could not be made, standard input
// could not be read, standard output could not be written or is the data
// file, else 0.
int run_register(console::text_reader& in, console::text_writer& out, console::text_writer& err,
                 console::console_services& services, const char* data_path);

}  // namespace personreg
