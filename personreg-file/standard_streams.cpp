/*
 * Refuses a command whose standard output is the data file or the backup it would replace; for
 * standard error it only keeps report lines off.
 */
#include "personreg-file/standard_streams.hpp"

#include "personreg-file/backup_name.hpp"
#include "personreg/standard_streams_on_file.hpp"

namespace personreg_file {

namespace {

// An import is left out because it makes no backup that could replace a file.
bool rewrites(command_kind command) {
  return command == command_kind::remove || command == command_kind::repair || command == command_kind::set;
}

}  // namespace

bool standard_streams_allow(const command_line& line, run_streams& streams) {
  const personreg::standard_streams_on_file data = personreg::standard_streams_on(line.file);
  char backup[name_room];
  personreg::standard_streams_on_file replaced{};
  if (rewrites(line.command) && replaced_backup_name(line.file, line.backup, line.suffix, backup)) {
    replaced = personreg::standard_streams_on(backup);
  }
  // Must precede the refusals below, whose own lines would otherwise go into the file.
  if (data.errors || replaced.errors) {
    streams.report.keep_lines_off_errors();
  }
  if (data.output) {
    file_line(streams, line.file, system_failure_status) << "standard output is this data file; nothing was done";
    return false;
  }
  if (replaced.output) {
    file_line(streams, backup, system_failure_status)
        << "standard output is this file, which the backup of " << line.file << " would replace; nothing was done";
    return false;
  }
  return true;
}

}  // namespace personreg_file
