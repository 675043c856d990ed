#pragma once
// `add`, `import` and `create`.
//
// add appends its record under the register's lock, as the register does,
// in one write; a file with a torn tail is refused, nothing written (the
// record would be read out of step), with the command that repairs it.
//
// An import is read and checked whole first: if any row is refused nothing
// is written, and each refused row has its line. Its records then go into
// the file by the rewrite (rewrite.hpp): a new file of the old whole
// records and the imported ones is renamed over the name, so that a kill
// or a power loss leaves the old file or the new one at the name, never a
// part of the import. It makes no backup: the old file is the start of the
// new one. It refuses a torn tail, and a file it would take past the
// records the register counts unless --past-count says this is meant.
//
// create makes an empty data file, never replacing one that is there, and
// syncs it and its folder before it reports success.

#include <cstddef>

#include "personreg-file/command_line.hpp"
#include "personreg-file/report.hpp"

namespace personreg_file {

int add_person(const char* path, char* const* operands, std::size_t count, run_streams& streams);
int import_persons(const char* path, const char* input, bool format_given, output_format format, bool past_count,
                   run_streams& streams);
int create_data_file(const char* path, run_streams& streams);

}  // namespace personreg_file
