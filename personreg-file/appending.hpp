#pragma once
// `add`, `import` and `create`.
//
// add and import append under the register's lock, held over all the
// records of the command, each record one write. An import is read and
// checked whole first: if any row is refused nothing is written, and each
// refused row has its line. If a write fails partway, what the import wrote
// is cut back while the lock is held; the line says so when it cannot be.
//
// create makes an empty data file, never replacing one that is there.

#include <cstddef>

#include "personreg-file/command_line.hpp"
#include "personreg-file/report.hpp"

namespace personreg_file {

int add_person(const char* path, char* const* operands, std::size_t count, run_streams& streams);
int import_persons(const char* path, const char* input, bool format_given, output_format format, run_streams& streams);
int create_data_file(const char* path, run_streams& streams);

}  // namespace personreg_file
