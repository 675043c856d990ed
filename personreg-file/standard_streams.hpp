#pragma once
// The data file is never standard output or standard error, for any
// command: a listing appended to the register would become records of it
// (and, read back by the listing itself, grow without end), a report line
// would land between its records, and the line of a rewrite would go into
// the old file, now its backup. A rewrite's backup-to-be counts too: a
// simple backup replaces the file at its name, and whatever went there
// would be lost with it.
//
// Asked once, before the command writes its first byte: standard output
// that is one of these files refuses the command, with one line on
// standard error and status 2; standard error alone only keeps the report
// lines off it, and the command goes on, its status telling what they
// would have said.

#include "personreg-file/command_line.hpp"
#include "personreg-file/report.hpp"

namespace personreg_file {

// True when the command of `line` may go on.
bool standard_streams_allow(const command_line& line, run_streams& streams);

}  // namespace personreg_file
