#include "personreg/data_file_open.hpp"

#include <cerrno>

#include "system/interrupted_retry.hpp"
#include "system/system_calls.hpp"

namespace personreg {

using system_floor::failure;
using system_floor::failure_kind;
using system_floor::retry_interrupted;

namespace {

failure cannot_open(const char* path, int reason) { return failure::of_error("cannot open", path, reason); }
failure not_a_regular_file(const char* path) {
  return failure::of_kind("cannot open", path, failure_kind::not_a_regular_file);
}

// How long an open or an append asks again, quietly, before the listener
// hears that it waits, and how often it asks meanwhile.
constexpr int quiet_wait_ms = 1000;
constexpr int retry_ms = 50;

// The data file is never held on descriptor 0, 1 or 2, where the dialogue's
// text or a report would land in it (open_above_standard).
int open_existing(const char* path, system_floor::open_mode flags) {
  return retry_interrupted([&] { return system_floor::open_above_standard(path, flags); });
}

bool path_is_regular(const char* path) {
  system_floor::file_identity identity{};
  return system_floor::identify_path(path, identity) == 0 && identity.regular;
}

// What a failed open of `path` means: an errno, or a file that is no
// regular file (a FIFO with no reader, or a socket, refuses a non-blocking
// open for writing with ENXIO: it is there, but no register).
failure open_failure(const char* path, int reason) {
  system_floor::file_identity identity{};
  if (reason == ENXIO && system_floor::identify_path(path, identity) == 0 && !identity.regular) {
    return not_a_regular_file(path);
  }
  return cannot_open(path, reason);
}

// The descriptor `fd`, open on `path`, kept when it is open on a regular
// file, else closed.
open_result keep_if_regular(int fd, const char* path) {
  system_floor::file_identity identity{};
  failure failed;
  if (system_floor::identify_open_file(fd, identity) != 0) {
    failed = cannot_open(path, errno);
  } else if (!identity.regular) {
    failed = not_a_regular_file(path);
  }
  if (failed.failed()) {
    system_floor::close(fd);
    return {-1, failed};
  }
  return {fd, {}};
}

// "waiting for inform.dat, <held> by another process", the status unchanged.
void report_wait(console::report* report, const char* path, const char* held) {
  if (report != nullptr) {
    console::report_line(*report, console::unchanged_status)
        << "waiting for " << path << ", " << held << " by another process";
  }
}

}  // namespace

open_result open_data_file(const char* path, system_floor::open_mode flags, console::report* report) {
  int fd = open_existing(path, flags | system_floor::open_mode::non_blocking);
  // EWOULDBLOCK: another process holds a lease and has been told to give it
  // up. Asked again quietly first: most holders let go at once.
  for (int waited = 0; fd < 0 && errno == EWOULDBLOCK && waited < quiet_wait_ms; waited += retry_ms) {
    if (!path_is_regular(path)) {
      return {-1, not_a_regular_file(path)};
    }
    system_floor::pause_for(retry_ms);
    fd = open_existing(path, flags | system_floor::open_mode::non_blocking);
  }
  if (fd < 0 && errno == EWOULDBLOCK) {
    if (!path_is_regular(path)) {
      return {-1, not_a_regular_file(path)};
    }
    report_wait(report, path, "leased");
    // Blocking, as a shell's open: the kernel ends the wait when the holder
    // gives the lease up, or at its lease-break time.
    fd = open_existing(path, flags);
    if (fd < 0) {
      return {-1, open_failure(path, errno)};
    }
    return keep_if_regular(fd, path);
  }
  if (fd < 0) {
    return {-1, open_failure(path, errno)};
  }
  open_result opened = keep_if_regular(fd, path);
  if (opened.fd >= 0 && system_floor::make_blocking(opened.fd) != 0) {
    opened.failure = cannot_open(path, errno);
    system_floor::close(opened.fd);
    opened.fd = -1;
  }
  return opened;
}

namespace {
bool held_by_another() { return errno == EAGAIN || errno == EACCES; }

bool take_whole_file_lock(int fd, const char* path, console::report* report) {
  for (int waited = 0; waited < quiet_wait_ms; waited += retry_ms) {
    if (retry_interrupted([fd] { return system_floor::try_lock_whole_file(fd); }) == 0) {
      return true;
    }
    if (!held_by_another()) {
      return false;  // no locks here: the append goes on without one
    }
    system_floor::pause_for(retry_ms);
  }
  report_wait(report, path, "locked");
  return retry_interrupted([fd] { return system_floor::lock_whole_file(fd); }) == 0;
}
}  // namespace

whole_file_lock::whole_file_lock(int fd, const char* path, console::report* report)
    : fd_(fd), held_(take_whole_file_lock(fd, path, report)) {}

whole_file_lock::~whole_file_lock() {
  if (held_) {
    system_floor::unlock_whole_file(fd_);
  }
}

}  // namespace personreg
