#pragma once
// The register's data file: a headerless sequence of 48-byte person records,
// each the memory image of a `person`, in the order appended. Record k,
// counting from 1, starts at byte (k - 1) * 48. Bytes go in and out
// untranslated. The file is only appended to and read: it is never created,
// truncated or rewritten. A tail shorter than a record is not counted.
//
// Counting keeps the 16-bit arithmetic of the machine the register was made
// for: the length is held in a signed 16-bit `endpos` (end_position), divided
// as unsigned 16-bit by 48 (record_count), so lengths up to 65,535 bytes
// count right and longer ones count modulo 65,536; the position of record k
// is (k - 1) * 48 in signed 16-bit arithmetic (record_offset), so records 1
// to 683 can be reached and later ones wrap to other, mostly negative,
// positions.
//
// Every open for appending opens an existing regular file: a FIFO, a
// device, a socket, or a link to one, is refused at the open, without
// blocking in it, with the reason not_a_regular_file. (The opens for reading
// come after an append open succeeded, and take what they find.)
//
// person_out_file appends. The open fails when the file does not exist (it
// never creates one) or cannot be opened for writing. Each record goes to the
// file as one write at the moment it is appended, so appenders running at the
// same time never mix their records. A record the file cannot take whole (a
// size limit, a full disk) is taken back: the piece that was written is cut
// off again, and the append fails with the reason kept in error(). Each
// append is tried on its own: the next one is written if the file takes it.
//
// Each record goes to the file that is at the name when it is written.
// Before each write, once the lock is granted, the open file is compared
// with the name (device and inode, links followed). A file replaced under
// the name (a new file renamed over it, as editors and sync tools save) is
// left, and the name opened again by the rules of the first open, locked
// and checked in its turn; a name that is gone fails the append (the file
// is never created), with name_gone(). What is not guaranteed: a rename
// between the check and the write (a moment, under the lock that only this
// program takes) puts the record in the file just replaced.
//
// What is guaranteed: the write and its repair are made under a write lock
// over the whole file (an open-file-description lock, F_OFD_SETLKW), held
// only for those two steps, so appenders that take the same lock (every copy
// of this program) never cut off each other's records: a file written only
// by them holds whole records, in the order their writes took the lock.
// A lock that another process holds is waited for as long as it is held;
// after about a second the lock_wait_listener hears of the wait.
// What is not: a writer that takes no lock may append between our write and
// our repair; the piece is then cut off only if it is still the end of the
// file, and otherwise stays (piece_left()), never taking the other writer's
// bytes with it. Where the file system cannot lock, the append goes on
// without the lock under that same rule. Readers take no lock.
//
// person_in_file reads, through a block cursor of its own. A read that meets
// the end of the file, a seek that cannot be carried out (a negative position
// included) or a read error makes the stream failed; a failed stream takes
// nothing, and the failure lasts through rewinds and further reads until the
// stream is opened again (or clear_failure()). A read error and a seek the
// system refused keep their reason in error(); the end of the file and a
// negative position leave it 0, and a failed open keeps its own reason in
// open_error(), so that the reads it made impossible are not taken for read
// errors. A read that finds fewer than 48 bytes puts
// the bytes it found into the first bytes of the person and leaves the rest
// of it as it was.
//
// Both streams start closed and good. Opening a stream that is open closes
// it first; a successful open makes it good whatever came before.

#include <cstdint>

#include "console/block_cursor.hpp"
#include "numeric/widths.hpp"
#include "personreg/person.hpp"
#include "personreg/record_bytes.hpp"

namespace reg {

inline constexpr const char* data_file_name = "inform.dat";
inline constexpr std::uint32_t record_size = 48;
static_assert(sizeof(person) == record_size);
static_assert(sizeof(record_bytes) == record_size);

// The low 16 bits of the file length, as the signed 16-bit `endpos`.
widths::int16 end_position(widths::int32 length);
// The number of whole records: endpos taken as unsigned 16-bit, over 48.
widths::int16 record_count(widths::int16 endpos);
// The start of record k: (k - 1) * 48, wrapping in signed 16-bit.
widths::int16 record_offset(widths::int16 k);

// The reason of an open refused because the file is not a regular file; no
// errno has this value.
inline constexpr int not_a_regular_file = -1;

// Opens the existing regular file at `path` with `flags` (never O_CREAT) by
// the rules of every open for appending, above descriptor 2: a FIFO, a
// device or a socket is refused without blocking in the open. The
// descriptor, or -1 with the errno (or not_a_regular_file) in `reason`.
int open_regular_data_file(const char* path, int flags, int& reason);

// Hears that an append waits for a lock that another process holds.
class lock_wait_listener {
 public:
  virtual void on_lock_wait() = 0;

 protected:
  ~lock_wait_listener() = default;
};

class person_out_file {
 public:
  person_out_file() = default;
  ~person_out_file();
  person_out_file(const person_out_file&) = delete;
  person_out_file& operator=(const person_out_file&) = delete;

  // Opens an existing regular file for writing at its end. On failure the
  // stream is closed and failed, and no file has been made. `path` is kept
  // (the caller's string) for the checks before each append.
  bool open_for_appending(const char* path);
  // Writes the 48-byte image of `p` at the end of the file at the name.
  // False, with nothing written (or the piece taken back), when it could
  // not; the stream is then failed until the next append or open.
  bool append_record(const person& p);
  void set_lock_wait_listener(lock_wait_listener* listener) { wait_listener_ = listener; }
  // Closes the file; the stream is good again (unless the close itself
  // failed) and can be opened anew.
  void close();

  bool failed() const { return failed_; }
  // The errno of the failure that made the stream failed (or
  // not_a_regular_file), or 0.
  int error() const { return error_; }
  // True when a record that did not fit left a piece in the file that could
  // not be cut off again (another appender wrote after it, or the cut failed).
  bool piece_left() const { return piece_left_; }
  // True when the append failed because the name was gone.
  bool name_gone() const { return name_gone_; }

 private:
  bool fail(int reason);
  bool write_locked(const record_bytes& image);

  const char* path_ = nullptr;
  lock_wait_listener* wait_listener_ = nullptr;
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  bool piece_left_ = false;
  bool name_gone_ = false;
};

class person_in_file {
 public:
  person_in_file() = default;
  ~person_in_file();
  person_in_file(const person_in_file&) = delete;
  person_in_file& operator=(const person_in_file&) = delete;

  // Opens an existing file for reading at position 0. It never creates one.
  // On failure the reason is in open_error().
  bool open_for_reading(const char* path);
  // Moves to the end and tells the position there, the file length, in 32
  // bits (its low 32 bits). 0 when the seek fails.
  widths::int32 seek_to_end();
  // Moves to position 0. A failure is not cleared.
  void rewind();
  // Moves to `position`, counted from the start. A negative position cannot
  // be reached: the stream fails. False when the stream is failed afterwards.
  bool seek_to(widths::int32 position);
  // Reads the 48 bytes at the current position into `p` and moves past them.
  bool read_next_record(person& p);
  // Reads record k: seeks to record_offset(k), widened with its sign, then
  // reads as read_next_record does.
  bool read_record(widths::int16 k, person& p);
  void clear_failure() { failed_ = false; }
  bool failed() const { return failed_; }
  // The errno of a read or seek that failed since the stream was opened, or
  // 0 when none failed, only the end of the file was met, or the stream is
  // not open.
  int error() const { return error_; }
  // The errno of the last open that failed, or 0 after one that succeeded.
  int open_error() const { return open_error_; }
  void close();

 private:
  bool refill();
  // The rest of read_next_record, for a record that is not whole in the
  // block: apart, so that the common case stays a short leaf.
  [[gnu::noinline]] bool read_across_blocks(person& p);
  void close_descriptor();

  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  int open_error_ = 0;
  // Bytes read from the file and not yet taken. The block is part of the
  // object, not allocated: reading the file never needs memory the run might
  // not get.
  console::block_cursor block_;
};

}  // namespace reg
