#pragma once
// How the data file is opened and locked: the one rule of every open, for
// reading and for appending, and the whole-file lock that every appender
// takes (data_file_appender.hpp).
//
// A failed open gives a system_floor::failure (system/failure.hpp) that
// names the path it was given: "cannot open", or, for a name that leads to
// no regular file, failure_kind::not_a_regular_file.

#include "console/report.hpp"
#include "system/failure.hpp"
#include "system/system_calls.hpp"

namespace personreg {

// The waits that an open or an append makes for another process are
// reported, when a report is given, after about a second of asking, with the
// status unchanged: "waiting for <path>, locked by another process" (an
// append's lock) and "waiting for <path>, leased by another process" (an
// open; the kernel bounds that wait by its lease-break time,
// /proc/sys/fs/lease-break-time).

struct open_result {
  int fd = -1;  // above 2, closed on exec; -1 when `failure`
  system_floor::failure failure;
};

// The one rule by which every open of the data file is made, for reading
// and for appending alike (`flags` are the access mode and open_mode::append;
// the floor's opens never create or truncate): the open is made
// non-blocking, so that a FIFO never holds it; what it opened must be a
// regular file (identify_open_file), else it is closed
// and refused. An open that a lease refuses for now (EWOULDBLOCK on a path
// that is a regular file) is asked again for about a second, then the
// wait is reported and the open is made blocking, as a shell's
// open waits; what that open gave is checked again, which closes
// the race of a swap between the two. The descriptor is blocking when given.
open_result open_data_file(const char* path, system_floor::open_mode flags, console::report* report);

// Holds a write lock over the whole file while it lives, on the open file
// description (system_floor::lock_whole_file: released when the descriptor
// closes, and two opens in one process exclude each other as two processes
// do). A file
// system that cannot lock leaves the holder without the lock. A lock that
// another process holds is asked for again for about a second; then the
// wait is reported (naming `path`), and it waits while the lock is held.
class whole_file_lock {
 public:
  whole_file_lock(int fd, const char* path, console::report* report);
  ~whole_file_lock();
  whole_file_lock(const whole_file_lock&) = delete;
  whole_file_lock& operator=(const whole_file_lock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_;
};

}  // namespace personreg
