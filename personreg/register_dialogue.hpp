#pragma once
// The whole run of personreg: the input loop that appends typed persons to
// the data file, the listing of the file, the record picked by number, the
// table of all records loaded into an array, and the persons of that array
// whose birth date passes a range test.

#include "console/console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace reg {

// Runs the dialogue on the data file at `data_path` ("inform.dat" in the
// program). `err` gets one line for each failure, when it happens: the data
// file that cannot be opened, read or closed (with the system's reason), a
// person that could not be saved, a wait for another process's lock, a
// person whose answers ended or were no numbers, a name cut at its field, a
// table that could not be made, standard input that cannot be read,
// standard output that cannot be written. Returns the exit status: 1 when
// the data file cannot be opened or the input ended inside a person, else 2
// when a person was lost, the table could not be made, standard input could
// not be read or standard output written, else 0.
int run_register(console::text_reader& in, console::text_writer& out, console::text_writer& err,
                 console::console_services& services, const char* data_path);

}  // namespace reg
