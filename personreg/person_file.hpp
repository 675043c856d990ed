#pragma once
// The register's data file: opening it, appending records to it, counting
// and reading them. The contract a user and other programs see (the record
// layout, the 16-bit counting, the lock an appender takes, what a damaged
// file does) is written once, in docs/data-file.md; this header keeps the
// invariants the code holds.
//
// Invariants:
// - The file is only appended to and read: never created, truncated on
//   open or rewritten (the floor's open modes have neither). The one cut the code makes takes
//   back the piece of its own record that a short write left, and only
//   while that piece is still the end of the file.
// - Every open goes through open_data_file(): only a regular file is ever
//   opened, never on descriptor 0, 1 or 2, and no open waits on a FIFO.
// - A record goes to the file as one write of its 48 bytes, under the
//   whole-file lock; no second write ever completes a piece of a record.
// - Every call gives its own result: no failure is remembered past the call
//   that met it, except the stream state of person_in_file (a failed stream
//   reads nothing until it is opened again), which the dialogue relies on.
// - The counting keeps the 16-bit arithmetic of the machine the register was
//   made for (end_position, record_count, record_offset).
//
// The program's own names that come with the record (`person`, `birgh`) are
// declared in person.hpp.

#include <cstdint>

#include "console/block_cursor.hpp"
#include "console/report.hpp"
#include "numeric/widths.hpp"
#include "personreg/data_file_appender.hpp"
#include "personreg/data_file_open.hpp"
#include "personreg/person.hpp"
#include "personreg/record_bytes.hpp"
#include "system/failure.hpp"

namespace personreg {

inline constexpr const char* data_file_name = "inform.dat";

// The low 16 bits of the file length, as the signed 16-bit `endpos`.
numeric::widths::int16 end_position(numeric::widths::int32 length);
// The number of whole records: endpos taken as unsigned 16-bit, over 48.
numeric::widths::int16 record_count(numeric::widths::int16 endpos);
// The start of record k: (k - 1) * 48, wrapping in signed 16-bit.
numeric::widths::int16 record_offset(numeric::widths::int16 k);

// Every operation below that can fail gives a system_floor::failure
// (system/failure.hpp) that names the path it was given: "cannot open" (a
// name that leads to no regular file is failure_kind::not_a_regular_file),
// "cannot read", "cannot write", "cannot close". Every open is made by
// open_data_file() (data_file_open.hpp).

// Appends persons to the data file, one record each, by the data file's
// appender (data_file_appender.hpp): the file written is the one at the name
// when each record is written.
class person_out_file {
 public:
  // Opens the existing regular file at `path` for writing at its end; any
  // file open before is closed first. `path` (the caller's string, kept)
  // is opened again when a file is renamed over it.
  system_floor::failure open_for_appending(const char* path);
  // Writes the 48-byte image of `p` at the end of the file at the name, as
  // one write under the whole-file lock. A write the file took only in
  // part is cut back, then tried once more under the same lock: the record
  // goes in whole, or the failure is the system's reason for the second try.
  appended append_record(const person& p) {
    const record_bytes image = encode_record(p);
    return appender_.append(&image, 1);
  }
  // Where the waits for another process are reported, from the next open
  // on; none by default.
  void set_report(console::report* to) { report_ = to; }
  // Closes the file. EINTR is no failure: every record was written when it
  // was appended.
  system_floor::failure close() { return appender_.close(); }

 private:
  console::report* report_ = nullptr;
  data_file_appender appender_;
};

// What a read or a seek did, in one word, so that the path of every record
// gives it back in a register (docs/performance.md, Cost rules, 4).
class read_result {
 public:
  constexpr read_result() = default;
  // The record was read whole, or the seek made.
  static constexpr read_result made() { return read_result(1); }
  // Nothing was read, with no error: the end of the file, a negative
  // position, a stream that had failed before.
  static constexpr read_result nothing() { return read_result(0); }
  // Nothing was read: the system gave errno `reason` (never 0).
  static constexpr read_result error(int reason) { return read_result(-reason); }

  bool done() const { return code_ > 0; }
  explicit operator bool() const { return done(); }
  // The error as the failure "cannot read `file`", or none: made where it is
  // reported, off the path of every record.
  system_floor::failure failure(const char* file) const {
    return code_ < 0 ? system_floor::failure::of_error("cannot read", file, -code_) : system_floor::failure{};
  }

 private:
  explicit constexpr read_result(int code) : code_(code) {}
  int code_ = 0;  // 1 made, 0 nothing, -errno an error
};

// The file's length from a seek to its end.
struct length_result {
  numeric::widths::int32 length = 0;  // its low 32 bits; 0 when the seek failed
  system_floor::failure failure;
};

// Reads the data file, through a block cursor of its own, as the stream of
// the register's dialogue: a read that meets the end of the file, a seek that
// cannot be made (a negative position included) or a read error makes the
// stream failed; a failed stream reads nothing, through rewinds and further
// reads, until it is opened again (or clear_failure()). A read that finds
// fewer than 48 bytes puts the bytes it found into the first bytes of the
// person and leaves the rest of it as it was.
class person_in_file {
 public:
  person_in_file() = default;
  ~person_in_file();
  person_in_file(const person_in_file&) = delete;
  person_in_file& operator=(const person_in_file&) = delete;

  // Opens the existing regular file at `path` for reading at position 0
  // (open_data_file()); any file open before is closed first.
  // `path` (the caller's string, kept) names the file in its failures.
  system_floor::failure open_for_reading(const char* path, console::report* report = nullptr);
  // Moves to the end and tells the position there.
  length_result seek_to_end();
  // Moves to position 0. A failure is not cleared.
  read_result rewind();
  // Moves to `position`, counted from the start.
  read_result seek_to(numeric::widths::int32 position);
  // Reads the 48 bytes at the current position into `p` and moves past them.
  read_result read_next_record(person& p);
  // Reads record k: seeks to record_offset(k), widened with its sign, then
  // reads as read_next_record does.
  read_result read_record(numeric::widths::int16 k, person& p);
  void clear_failure() { failed_ = false; }
  bool failed() const { return failed_; }
  void close();

 private:
  // The rest of read_next_record, for a record that is not whole in the
  // block: apart, so that the common case stays a short leaf.
  [[gnu::noinline]] read_result read_across_blocks(person& p);
  // Makes the stream failed; `reason` is the errno of an error, or 0.
  read_result fail(int reason = 0);

  int fd_ = -1;
  const char* path_ = "";
  bool failed_ = false;
  // Bytes read from the file and not yet taken. The block comes from the
  // console's block pool, neither the stack nor static storage, wherever
  // the object lives: memory from the system at the first read, or the
  // block a closed stream gave back.
  console::block_cursor block_;
};

}  // namespace personreg
