#include "personreg-file/report.hpp"

#include <cerrno>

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

}  // namespace personreg_file
