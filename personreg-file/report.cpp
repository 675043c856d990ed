/*
 * Builds report lines about one file: each function makes a local file_line, which has begun the
 * line with the file's name, and streams the rest into it; the line ends, its status noted, when
 * that local goes.
 */
#include "personreg-file/report.hpp"

#include <cerrno>
#include <cstring>

#include "personreg-file/command_line.hpp"

namespace personreg_file {

namespace {

void write_failure(console::report_line& line, const system_floor::failure& failed) {
  if (failed.what != nullptr && *failed.what != '\0') {
    line << failed.what << ": ";
  }
  line << system_floor::reason_text(failed);
}

}  // namespace

void run_streams::failure(const system_floor::failure& failed, int status) {
  file_line line(*this, failed.file, status);
  write_failure(line, failed);
}

void run_streams::open_failure(const system_floor::failure& failed) {
  file_line line(*this, failed.file, system_failure_status);
  write_failure(line, failed);
  if (failed.is_error(ENOENT)) {
    line << " (an empty register is made with: personreg-file create)";
  }
}

console::report_line& operator<<(console::report_line& line, const command_hint& hint) {
  line << "personreg-file ";
  // Spelling is compared, not the file reached: another path to the default file still gets
  // --file.
  if (std::strcmp(hint.path, default_data_file) != 0) {
    line << "--file " << hint.path << " ";
  }
  return line << hint.command;
}

void refuse_torn_tail(run_streams& streams, const char* path, std::uint64_t tail, const char* nothing) {
  file_line line(streams, path, refusal_status);
  // The caller has found `tail` not to be 0 (file size modulo record size) and returns
  // refusal_status itself.
  line << "a torn tail of " << tail << (tail == 1 ? " byte" : " bytes")
       << " after the last whole record: what is appended would be read out of step; " << nothing << " ("
       << command_hint{path, "repair"} << " cuts it)";
}

}  // namespace personreg_file
