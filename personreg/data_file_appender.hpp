#pragma once
// The one appender of the data file: the register's append of each person,
// personreg-file's append of many records, and the hold of the file under
// the appender's lock that a rewrite takes, so that no appender writes into
// the file it is replacing.
//
// The file is opened by open_data_file() and locked by whole_file_lock.
// Once the lock is granted the file is compared with the name (device and
// inode, links followed): a file replaced under the name (a new file renamed
// over it) is left, and the name opened again and locked in its turn, at
// most replacements_followed times in a row; then the file held is the one
// the name last led to.
//
// Each record goes to the file as one write at its end, under the lock. A
// write the file takes only in part is cut back, then tried once more: no
// second write ever completes a piece. When a record cannot be written whole,
// every byte the call wrote is cut off again while the lock is still held,
// only while those bytes are still the end of the file (a writer that takes
// no lock may have appended after them).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/report.hpp"
#include "personreg/data_file_open.hpp"
#include "personreg/record_bytes.hpp"
#include "system/failure.hpp"
#include "system/system_calls.hpp"

namespace personreg {

// What holding the file at its name found.
struct held_at_name {
  // The name could not be looked up, or the file now at it could not be
  // opened ("cannot open"); none when the file is held.
  system_floor::failure failure;
  // The name was gone (removed or renamed away) once the lock was granted;
  // `failure` says so too. It is not made again.
  bool name_gone = false;
  // The file held is the one at the name; false when the name still led
  // elsewhere after the last replacement followed.
  bool at_name = false;
};

// What an append did.
struct appended {
  // none: every record of the call is in the file, whole.
  system_floor::failure failure;
  // Records of the call that are in the file, whole: all of them, or, on a
  // failure, 0 unless what the call wrote could not be cut back.
  std::size_t written = 0;
  // Bytes of the call could not be cut back (an append-only file, or a
  // writer that takes no lock wrote after them): `written` whole records and
  // `piece` bytes of the next stay in the file.
  bool piece_left = false;
  std::size_t piece = 0;
  // Why they stay, when `piece_left`: the cut-back's own failure ("cannot
  // cut back", with the system's reason of the step that failed), or none
  // when they are no longer the end of the file (bytes of a writer that takes
  // no lock follow them, and would go with them).
  system_floor::failure cut_back{};
  // The name was gone; nothing was written.
  bool name_gone = false;
  // The bytes past the last whole record that the file held before the
  // call: not 0 for a torn tail, after which every record appended is read
  // at another offset.
  std::uint32_t torn_tail = 0;

  bool saved() const { return !failure.failed(); }
};

class data_file_appender {
 public:
  data_file_appender() = default;
  ~data_file_appender() { close(); }
  data_file_appender(const data_file_appender&) = delete;
  data_file_appender& operator=(const data_file_appender&) = delete;

  // Opens the existing regular file at `path` (the caller's string, kept)
  // with `flags`, an access mode that lets it be written, open_mode::append
  // or not;
  // any file open before is closed first. `flags` open the name again when a
  // file is renamed over it. Waits for another process are reported to
  // `report`, when given.
  system_floor::failure open(const char* path, system_floor::open_mode flags, console::report* report);
  // Takes the lock and follows the name, as above; the lock is held until
  // release() or close(). A file system that cannot lock leaves the file
  // held without it (locked() false).
  held_at_name hold();
  // Writes `count` records at the end of the file held, as above.
  appended write_held(const record_bytes* records, std::size_t count);
  void release() { lock_.reset(); }
  // hold(), write_held() and release(): the append of the register, a fixed
  // handful of calls per person (docs/performance.md, Cost rules, 7).
  appended append(const record_bytes* records, std::size_t count);
  // Releases the lock and closes the file. EINTR is no failure: every record
  // was written when it was appended.
  system_floor::failure close();

  int descriptor() const { return fd_; }
  bool locked() const { return lock_.has_value() && lock_->held(); }

 private:
  const char* path_ = "";
  system_floor::open_mode flags_ = system_floor::open_mode::read;
  console::report* report_ = nullptr;
  int fd_ = -1;
  std::optional<whole_file_lock> lock_;
};

}  // namespace personreg
