#pragma once
// The data file held under the register's write lock for longer than one
// record: for an import of many records, and for a rewrite, which holds the
// old file locked until the new one has replaced it.
//
// The file is opened by open_data_file() and locked by whole_file_lock, as
// every append of the register is. Once the lock is granted the file is
// compared with the name (device and inode, links followed), as the
// register does before each append: a file replaced under the name while
// the lock was waited for is left, and the name opened again and locked in
// its turn, at most replacements_followed times.
//
// append_records writes each record as one write at the end of the file.
// When one cannot be written whole, every byte the call wrote is cut off
// again while the lock is still held (only while they are still the end of
// the file: a writer taking no lock may have appended after them).

#include <cstddef>
#include <optional>

#include "console/report.hpp"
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

  // Opens the existing regular file at `path` with `flags` (an access mode
  // that lets it be written, O_APPEND or not), locks it and follows the
  // name; waits for another process are reported to `report`. The failure
  // of the open, or none; a file system that cannot lock leaves the file
  // open and unlocked (locked() false).
  system_floor::failure open_locked(const char* path, int flags, console::report* report);
  // Releases the lock and closes the file.
  void close();

  int descriptor() const { return fd_; }
  bool locked() const { return lock_.has_value() && lock_->held(); }
  // False when the name still led elsewhere after the last replacement
  // followed, or is gone.
  bool at_name() const { return at_name_; }
  // True when the name was gone once the lock was granted.
  bool name_gone() const { return name_gone_; }

 private:
  int fd_ = -1;
  std::optional<whole_file_lock> lock_;
  bool at_name_ = false;
  bool name_gone_ = false;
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
