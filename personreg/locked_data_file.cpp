#include "personreg/locked_data_file.hpp"

#include <cerrno>

#include "console/interrupted_retry.hpp"
#include "console/system_calls.hpp"

namespace reg {

namespace system_calls = console::system_calls;
using console::retry_interrupted;

system_floor::failure locked_data_file::open_locked(const char* path, int flags, console::report* report) {
  close();
  for (int followed = 0;; ++followed) {
    const open_result opened = open_data_file(path, flags, report);
    if (opened.failure.failed()) {
      return opened.failure;
    }
    fd_ = opened.fd;
    lock_.emplace(fd_, path, report);
    system_calls::file_identity named{};
    system_calls::file_identity open_file{};
    const bool named_there = system_calls::identify_path(path, named) == 0;
    name_gone_ = !named_there && errno == ENOENT;
    at_name_ = named_there && system_calls::identify_open_file(fd_, open_file) == 0 && named == open_file;
    if (at_name_ || name_gone_ || followed == replacements_followed) {
      return {};
    }
    close();  // and its lock: the name leads elsewhere now
  }
}

void locked_data_file::close() {
  // The lock's destructor unlocks through the descriptor, so it must run before the close.
  lock_.reset();
  if (fd_ >= 0) {
    system_calls::close(fd_);
  }
  fd_ = -1;
  at_name_ = false;
  name_gone_ = false;
}

bool append_records(const locked_data_file& file, const record_bytes* records, std::size_t count,
                    appended_records& outcome) {
  outcome = {};
  const int fd = file.descriptor();
  const off_t start = system_calls::file_size(fd);
  if (start < 0) {
    outcome.error = errno;
    return false;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const ssize_t put =
        retry_interrupted([&] { return system_calls::write(fd, records[k].data(), records[k].size()); });
    if (put == static_cast<ssize_t>(record_size)) {
      ++outcome.written;
      continue;
    }
    // Two records written and 20 bytes of the third give 2 * 48 + 20 = 116.
    const off_t ours = static_cast<off_t>(outcome.written * record_size) + (put > 0 ? put : 0);
    outcome.error = put < 0 ? errno : short_write_reason(start + ours);
    // Cut back to where this call started, only while what it wrote is still
    // the end of the file.
    const bool cut =
        ours == 0 || (system_calls::file_size(fd) == start + ours && system_calls::ftruncate(fd, start) == 0);
    outcome.piece_left = !cut;
    if (cut) {
      outcome.written = 0;
    }
    return false;
  }
  return true;
}

}  // namespace reg
