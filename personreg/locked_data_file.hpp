#pragma once
// The data file held under the register's write lock for longer than one
// record: for an import of many records, and for a rewrite, which holds the
// old file locked until the new one has replaced it.
//
// The lock is the one every append of the register takes: an
// open-file-description lock over the whole file (F_OFD_SETLKW), asked for
// again for about a second before the listener hears of the wait, then
// waited for. Once it is granted the file is compared with the name (device
// and inode, links followed), as the register does before each append: a
// file replaced under the name while we waited is left, and the name opened
// again by the same rules and locked in its turn, at most
// replacements_followed times.
//
// append_records writes each record as one write at the end of the file.
// When one cannot be written whole, every byte the call wrote is cut off
// again while the lock is still held (only while they are still the end of
// the file: a writer taking no lock may have appended after them).

#include <cstddef>
#include <sys/types.h>

#include "personreg/person_file.hpp"
#include "personreg/record_bytes.hpp"

namespace reg {

class locked_data_file {
 public:
  static constexpr int replacements_followed = 8;

  locked_data_file() = default;
  ~locked_data_file() { close(); }
  locked_data_file(const locked_data_file&) = delete;
  locked_data_file& operator=(const locked_data_file&) = delete;

  // Opens the existing regular file at `path` with `flags` (which must let
  // it be written), locks it and follows the name. False, with the reason in
  // error(), when it cannot be opened; a file system that cannot lock leaves
  // it open and unlocked (locked() false).
  bool open_locked(const char* path, int flags, lock_wait_listener* listener);
  // Closes the file, which releases the lock.
  void close();

  int descriptor() const { return fd_; }
  bool locked() const { return locked_; }
  // False when the name still led elsewhere after the last replacement
  // followed, or is gone.
  bool at_name() const { return at_name_; }
  // True when the name was gone once the lock was granted.
  bool name_gone() const { return name_gone_; }
  // The errno (or not_a_regular_file) of a failed open.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
  bool at_name_ = false;
  bool name_gone_ = false;
  int error_ = 0;
};

// What append_records did.
struct appended_records {
  std::size_t written = 0;  // records written whole and kept
  int error = 0;            // the errno of the record that failed, or 0
  bool piece_left = false;  // bytes of this call could not be cut off again
};

// Appends `count` records to the open file at its end, each one write. On a
// failure the file is cut back to its length before the first record, and
// `written` is 0 unless that cut could not be made.
bool append_records(const locked_data_file& file, const record_bytes* records, std::size_t count,
                    appended_records& outcome);

}  // namespace reg
