#include "personreg/person_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>

#include "console/interrupted_retry.hpp"
#include "console/report.hpp"
#include "console/system_calls.hpp"
#include "personreg/record_reader.hpp"

namespace reg {

namespace system_calls = console::system_calls;
using console::retry_interrupted;
using system_floor::failure;
using system_floor::failure_kind;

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
int open_existing(const char* path, int flags) {
  return retry_interrupted([&] { return system_calls::open_above_standard(path, flags); });
}

bool path_is_regular(const char* path) {
  system_calls::file_identity identity{};
  return system_calls::identify_path(path, identity) == 0 && identity.regular;
}

// What a failed open of `path` means: an errno, or a file that is no
// regular file (a FIFO with no reader, or a socket, refuses a non-blocking
// open for writing with ENXIO: it is there, but no register).
failure open_failure(const char* path, int reason) {
  system_calls::file_identity identity{};
  if (reason == ENXIO && system_calls::identify_path(path, identity) == 0 && !identity.regular) {
    return not_a_regular_file(path);
  }
  return cannot_open(path, reason);
}

// The descriptor `fd`, open on `path`, kept when it is open on a regular
// file, else closed.
open_result keep_if_regular(int fd, const char* path) {
  system_calls::file_identity identity{};
  failure failed;
  if (system_calls::identify_open_file(fd, identity) != 0) {
    failed = cannot_open(path, errno);
  } else if (!identity.regular) {
    failed = not_a_regular_file(path);
  }
  if (failed.failed()) {
    system_calls::close(fd);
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

open_result open_data_file(const char* path, int flags, console::report* report) {
  int fd = open_existing(path, flags | O_NONBLOCK);
  // EWOULDBLOCK: another process holds a lease and has been told to give it
  // up. Asked again quietly first: most holders let go at once.
  for (int waited = 0; fd < 0 && errno == EWOULDBLOCK && waited < quiet_wait_ms; waited += retry_ms) {
    if (!path_is_regular(path)) {
      return {-1, not_a_regular_file(path)};
    }
    system_calls::pause_for(retry_ms);
    fd = open_existing(path, flags | O_NONBLOCK);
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
  if (opened.fd >= 0 && system_calls::make_blocking(opened.fd) != 0) {
    opened.failure = cannot_open(path, errno);
    system_calls::close(opened.fd);
    opened.fd = -1;
  }
  return opened;
}

namespace {
bool held_by_another() { return errno == EAGAIN || errno == EACCES; }

bool take_whole_file_lock(int fd, const char* path, console::report* report) {
  for (int waited = 0; waited < quiet_wait_ms; waited += retry_ms) {
    if (retry_interrupted([fd] { return system_calls::try_lock_whole_file(fd); }) == 0) {
      return true;
    }
    if (!held_by_another()) {
      return false;  // no locks here: the append goes on without one
    }
    system_calls::pause_for(retry_ms);
  }
  report_wait(report, path, "locked");
  return retry_interrupted([fd] { return system_calls::lock_whole_file(fd); }) == 0;
}
}  // namespace

whole_file_lock::whole_file_lock(int fd, const char* path, console::report* report)
    : fd_(fd), held_(take_whole_file_lock(fd, path, report)) {}

whole_file_lock::~whole_file_lock() {
  if (held_) {
    system_calls::unlock_whole_file(fd_);
  }
}

namespace {

// No O_CREAT: a missing file stays missing. No O_TRUNC: what is there stays.
constexpr int append_flags = O_WRONLY | O_APPEND | O_CLOEXEC;
// How many times in a row one append follows a name that was replaced
// under it before it writes where the name last led.
constexpr int replacements_followed = 8;

}  // namespace

int short_write_reason(off_t end) {
  struct rlimit limit {};
  if (system_calls::file_size_limit(limit) == 0 && limit.rlim_cur != RLIM_INFINITY && end >= 0 &&
      static_cast<rlim_t>(end) >= limit.rlim_cur) {
    return EFBIG;
  }
  return ENOSPC;
}

widths::int16 end_position(widths::int32 length) { return widths::wrap_to_16(widths::bits_of(length)); }

widths::int16 record_count(widths::int16 endpos) {
  return widths::wrap_to_16(std::uint32_t{widths::as_unsigned_16(endpos)} / record_size);
}

widths::int16 record_offset(widths::int16 k) {
  constexpr widths::int16 size = widths::wrap_to_16(record_size);
  return widths::wrapping_mul(widths::wrapping_sub(k, widths::int16{1}), size);
}

// ---- appending ----

person_out_file::~person_out_file() { close(); }

failure person_out_file::open_for_appending(const char* path) {
  close();
  path_ = path;
  const open_result opened = open_data_file(path, append_flags, report_);
  fd_ = opened.fd;
  return opened.failure;
}

append_result person_out_file::append_record(const person& p) {
  if (fd_ < 0) {
    return {.failure = failure::of_error("cannot write", path_, EBADF)};
  }
  const record_bytes image = encode_record(p);
  for (int followed = 0;; ++followed) {
    int fresh = -1;
    {
      // The check of the name, the write and its repair under the lock:
      // another copy of the program cannot append between them.
      const whole_file_lock lock(fd_, path_, report_);
      system_calls::file_identity named{};
      system_calls::file_identity open_file{};
      if (system_calls::identify_path(path_, named) != 0) {
        // Never made again: the file is not created.
        return {.failure = failure::of_error("cannot write", path_, errno), .name_gone = errno == ENOENT};
      }
      if (followed == replacements_followed ||
          (system_calls::identify_open_file(fd_, open_file) == 0 && open_file == named)) {
        return write_locked(image);
      }
      // Replaced (saved by renaming a new file over the name), or the open
      // file cannot be told: the person goes where the name now leads,
      // opened by the rule of every open.
      const open_result opened = open_data_file(path_, append_flags, report_);
      if (opened.failure.failed()) {
        return {.failure = opened.failure};
      }
      fresh = opened.fd;
    }
    // The lock on the old file goes with its descriptor; the new one is
    // locked and checked as the first was.
    system_calls::close(fd_);
    fd_ = fresh;
  }
}

append_result person_out_file::write_locked(const record_bytes& image) {
  append_result result;
  const off_t before = system_calls::file_size(fd_);
  if (before > 0) {
    result.torn_tail = static_cast<std::uint32_t>(before % off_t{record_size});
  }
  off_t end = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // One write for the whole record: with O_APPEND the kernel puts it at
    // the end in one piece, so records of other appenders cannot come
    // between its bytes.
    const ssize_t put = retry_interrupted([&] { return system_calls::write(fd_, image.data(), image.size()); });
    if (put < 0) {
      result.failure = failure::of_error("cannot write", path_, errno);
      return result;
    }
    if (static_cast<std::size_t>(put) == record_size) {
      return result;
    }
    // The file took only part of the record. With O_APPEND the position is
    // the end of that piece. It is cut off again only while it is still the
    // end of the file: a record that a writer taking no lock wrote after it
    // would go too. Only once it is cut back is the whole record tried
    // again, so no second write ever completes a piece.
    end = system_calls::lseek(fd_, 0, SEEK_CUR);
    const off_t piece = static_cast<off_t>(put);
    const bool at_end = end >= piece && system_calls::file_size(fd_) == end;
    if (!at_end || retry_interrupted([&] { return system_calls::ftruncate(fd_, end - piece); }) != 0) {
      result.piece_left = true;
      result.failure = failure::of_error("cannot write", path_, short_write_reason(end));
      return result;
    }
  }
  result.failure = failure::of_error("cannot write", path_, short_write_reason(end));
  return result;
}

failure person_out_file::close() {
  if (fd_ < 0) {
    return {};
  }
  const int closed = system_calls::close(fd_);
  fd_ = -1;
  // EINTR still closes the descriptor and loses nothing: every record was
  // written when it was appended.
  if (closed != 0 && errno != EINTR) {
    return failure::of_error("cannot close", path_, errno);
  }
  return {};
}

// ---- reading ----

person_in_file::~person_in_file() { close(); }

void person_in_file::close() {
  if (fd_ >= 0) {
    system_calls::close(fd_);
    fd_ = -1;
  }
  block_.drop();
  failed_ = false;
}

failure person_in_file::open_for_reading(const char* path, console::report* report) {
  close();
  path_ = path;
  const open_result opened = open_data_file(path, O_RDONLY | O_CLOEXEC, report);
  fd_ = opened.fd;
  failed_ = fd_ < 0;
  return opened.failure;
}

read_result person_in_file::fail(int reason) {
  failed_ = true;
  return reason != 0 ? read_result::error(reason) : read_result::nothing();
}

length_result person_in_file::seek_to_end() {
  block_.drop();
  if (fd_ < 0) {
    failed_ = true;  // a stream that is not open has nothing to seek
    return {};
  }
  const off_t end = system_calls::lseek(fd_, 0, SEEK_END);
  if (end < 0) {
    return {0, fail(errno).failure(path_)};
  }
  return {widths::low_32_bits(end), {}};
}

read_result person_in_file::rewind() { return seek_to(0); }

read_result person_in_file::seek_to(widths::int32 position) {
  block_.drop();
  if (fd_ < 0 || position < 0) {
    return fail();  // a position before the start: no record there, no error
  }
  if (system_calls::lseek(fd_, off_t{position}, SEEK_SET) < 0) {
    return fail(errno);
  }
  return failed_ ? read_result::nothing() : read_result::made();
}

read_result person_in_file::read_next_record(person& p) {
  if (fd_ < 0 || failed_) {
    return fail();
  }
  if (const unsigned char* record = take_whole_record(block_)) {
    decode_record(record, p);
    return read_result::made();
  }
  return read_across_blocks(p);
}

read_result person_in_file::read_across_blocks(person& p) {
  // The bytes found replace the first bytes of the person's record, so a
  // read cut short by the end of the file leaves them in its first bytes
  // and the rest of the person as it was.
  record_bytes image = encode_record(p);
  const gathered_record gathered = gather_record(block_, fd_, image.data());
  decode_record(image.data(), p);
  if (!gathered.whole()) {
    return fail(gathered.error);
  }
  return read_result::made();
}

read_result person_in_file::read_record(widths::int16 k, person& p) {
  const read_result sought = seek_to(widths::int32{record_offset(k)});
  if (!sought) {
    return sought;
  }
  return read_next_record(p);
}

}  // namespace reg
