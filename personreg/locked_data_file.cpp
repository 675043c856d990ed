#include "personreg/locked_data_file.hpp"

#include <cerrno>
#include <sys/resource.h>

#include "console/interrupted_retry.hpp"
#include "console/system_calls.hpp"

namespace reg {

namespace system_calls = console::system_calls;
using console::retry_interrupted;

namespace {

constexpr int quiet_lock_wait_ms = 1000;
constexpr int lock_retry_ms = 50;

// The register's way to take the lock: a second of quiet asking, then the
// listener, then the wait. False when the file system has no locks.
bool take_lock(int fd, lock_wait_listener* listener) {
  for (int waited = 0; waited < quiet_lock_wait_ms; waited += lock_retry_ms) {
    if (retry_interrupted([fd] { return system_calls::try_lock_whole_file(fd); }) == 0) {
      return true;
    }
    if (errno != EAGAIN && errno != EACCES) {
      return false;
    }
    system_calls::pause_for(lock_retry_ms);
  }
  if (listener != nullptr) {
    listener->on_lock_wait();
  }
  return retry_interrupted([fd] { return system_calls::lock_whole_file(fd); }) == 0;
}

// A short write sets no errno: a file-size limit that the piece reached, or
// else a full device.
int short_write_reason(off_t end) {
  struct rlimit limit {};
  if (system_calls::file_size_limit(limit) == 0 && limit.rlim_cur != RLIM_INFINITY && end >= 0 &&
      static_cast<rlim_t>(end) >= limit.rlim_cur) {
    return EFBIG;
  }
  return ENOSPC;
}

}  // namespace

bool locked_data_file::open_locked(const char* path, int flags, lock_wait_listener* listener) {
  close();
  for (int followed = 0;; ++followed) {
    fd_ = open_regular_data_file(path, flags, error_);
    if (fd_ < 0) {
      return false;
    }
    locked_ = take_lock(fd_, listener);
    system_calls::file_identity named{};
    system_calls::file_identity open_file{};
    const bool named_there = system_calls::identify_path(path, named) == 0;
    name_gone_ = !named_there && errno == ENOENT;
    at_name_ = named_there && system_calls::identify_open_file(fd_, open_file) == 0 && named == open_file;
    if (at_name_ || name_gone_ || followed == replacements_followed) {
      return true;
    }
    system_calls::close(fd_);  // and its lock: the name leads elsewhere now
    fd_ = -1;
  }
}

void locked_data_file::close() {
  if (fd_ >= 0) {
    system_calls::close(fd_);
  }
  fd_ = -1;
  locked_ = false;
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
    const off_t ours = static_cast<off_t>(outcome.written * record_size) + (put > 0 ? put : 0);
    outcome.error = put < 0 ? errno : short_write_reason(start + ours);
    // Cut back to where this call started, only while what it wrote is still
    // the end of the file.
    const bool cut = ours == 0 || (system_calls::file_size(fd) == start + ours &&
                                   system_calls::ftruncate(fd, start) == 0);
    outcome.piece_left = !cut;
    if (cut) {
      outcome.written = 0;
    }
    return false;
  }
  return true;
}

}  // namespace reg
