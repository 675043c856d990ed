#include "personreg/person_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>

#include "console/interrupted_retry.hpp"
#include "console/system_calls.hpp"

namespace reg {

namespace system_calls = console::system_calls;
using console::retry_interrupted;

namespace {

// The data file is never held on descriptor 0, 1 or 2, where the dialogue's
// text or a report would land in it (open_above_standard).
int open_existing(const char* path, int flags) {
  return retry_interrupted([&] { return system_calls::open_above_standard(path, flags); });
}

// Opens an existing regular file, as every open for appending does: a
// FIFO, a device or a socket (or a link to one) is refused without blocking
// in the open (it is made non-blocking, then told by fstat, then blocking
// again). -1 with the errno in `reason`, or not_a_regular_file.
int open_regular_file(const char* path, int flags, int& reason) {
  reason = 0;
  const int fd = open_existing(path, flags | O_NONBLOCK);
  system_calls::file_identity identity{};
  if (fd < 0) {
    reason = errno;
    // A FIFO with no reader, or a socket, refuses a non-blocking open for
    // writing with ENXIO: it is there, but no register.
    if (reason == ENXIO && system_calls::identify_path(path, identity) == 0 && !identity.regular) {
      reason = not_a_regular_file;
    }
    return -1;
  }
  if (system_calls::identify_open_file(fd, identity) != 0 || !identity.regular) {
    reason = identity.regular ? errno : not_a_regular_file;
    system_calls::close(fd);
    return -1;
  }
  if (system_calls::make_blocking(fd) != 0) {
    reason = errno;
    system_calls::close(fd);
    return -1;
  }
  return fd;
}

// How long an append waits for the lock before it says that it waits, and
// how often it asks for it meanwhile.
constexpr int quiet_lock_wait_ms = 1000;
constexpr int lock_retry_ms = 50;

// Holds a write lock over the whole file while it lives, on the open file
// description (so it is released when the descriptor closes, and two opens
// of the file in one process exclude each other as two processes do). A
// file system that cannot lock leaves the holder without the lock. A lock
// that another process holds is asked for again for about a second; then
// the listener hears that the append waits, and it waits for as long as the
// lock is held.
class whole_file_lock {
 public:
  whole_file_lock(int fd, lock_wait_listener* listener) : fd_(fd), held_(take(fd, listener)) {}
  ~whole_file_lock() {
    if (held_) {
      system_calls::unlock_whole_file(fd_);
    }
  }
  whole_file_lock(const whole_file_lock&) = delete;
  whole_file_lock& operator=(const whole_file_lock&) = delete;

 private:
  static bool held_by_another() { return errno == EAGAIN || errno == EACCES; }

  static bool take(int fd, lock_wait_listener* listener) {
    for (int waited = 0; waited < quiet_lock_wait_ms; waited += lock_retry_ms) {
      if (retry_interrupted([fd] { return system_calls::try_lock_whole_file(fd); }) == 0) {
        return true;
      }
      if (!held_by_another()) {
        return false;  // no locks here: the append goes on without one
      }
      system_calls::pause_for(lock_retry_ms);
    }
    if (listener != nullptr) {
      listener->on_lock_wait();
    }
    return retry_interrupted([fd] { return system_calls::lock_whole_file(fd); }) == 0;
  }

  int fd_;
  bool held_;
};

// Why a write stopped short: a short write sets no errno. A file-size limit
// that the piece reached, or else a full device.
int short_write_reason(off_t end) {
  struct rlimit limit {};
  if (system_calls::file_size_limit(limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      end >= 0 && static_cast<rlim_t>(end) >= limit.rlim_cur) {
    return EFBIG;
  }
  return ENOSPC;
}

}  // namespace

widths::int16 end_position(widths::int32 length) { return widths::wrap_to_16(widths::bits_of(length)); }

widths::int16 record_count(widths::int16 endpos) {
  return widths::wrap_to_16(std::uint32_t{widths::as_unsigned_16(endpos)} / record_size);
}

widths::int16 record_offset(widths::int16 k) {
  constexpr widths::int16 size = widths::wrap_to_16(record_size);
  return widths::wrapping_mul(widths::wrapping_sub(k, widths::int16{1}), size);
}

// ---- appending ----

person_out_file::~person_out_file() {
  if (fd_ >= 0) {
    system_calls::close(fd_);
  }
}

bool person_out_file::fail(int reason) {
  failed_ = true;
  error_ = reason;
  return false;
}

namespace {
// No O_CREAT: a missing file stays missing. No O_TRUNC: what is there stays.
constexpr int append_flags = O_WRONLY | O_APPEND | O_CLOEXEC;
// How many times in a row one append follows a name that was replaced
// under it before it writes where the name last led.
constexpr int replacements_followed = 8;
}  // namespace

bool person_out_file::open_for_appending(const char* path) {
  close();
  path_ = path;
  int reason = 0;
  fd_ = open_regular_file(path, append_flags, reason);
  if (fd_ < 0) {
    return fail(reason);
  }
  return true;
}

bool person_out_file::append_record(const person& p) {
  // Each append is tried on its own: one that failed leaves no failure for
  // the next.
  failed_ = false;
  error_ = 0;
  piece_left_ = false;
  name_gone_ = false;
  if (fd_ < 0) {
    return fail(EBADF);
  }
  const record_bytes image = encode_record(p);
  for (int followed = 0;; ++followed) {
    int fresh = -1;
    {
      // The check of the name, the write and its repair under the lock:
      // another copy of the program cannot append between them.
      const whole_file_lock lock(fd_, wait_listener_);
      system_calls::file_identity named{};
      system_calls::file_identity open_file{};
      if (system_calls::identify_path(path_, named) != 0) {
        name_gone_ = errno == ENOENT;
        return fail(errno);  // never made again: the file is not created
      }
      if (followed == replacements_followed || system_calls::identify_open_file(fd_, open_file) != 0 ||
          open_file == named) {
        return write_locked(image);
      }
      // Replaced (saved by renaming a new file over the name): the person
      // goes where the name now leads, opened by the rules of the first open.
      int reason = 0;
      fresh = open_regular_file(path_, append_flags, reason);
      if (fresh < 0) {
        return fail(reason);
      }
    }
    // The lock on the old file goes with its descriptor; the new one is
    // locked and checked as the first was.
    system_calls::close(fd_);
    fd_ = fresh;
  }
}

bool person_out_file::write_locked(const record_bytes& image) {
  // One write for the whole record: with O_APPEND the kernel puts it at the
  // end in one piece, so records of other appenders cannot come between its
  // bytes.
  const ssize_t put = retry_interrupted([&] { return system_calls::write(fd_, image.data(), image.size()); });
  if (put < 0) {
    return fail(errno);
  }
  const std::size_t written = static_cast<std::size_t>(put);
  if (written == record_size) {
    return true;
  }
  // The file took only part of the record (a size limit, a full disk). With
  // O_APPEND the position is the end of that piece. It is cut off again only
  // while it is still the end of the file: a record that a writer taking no
  // lock wrote after it would go too. No second write is tried, so no record
  // can end up split around another's.
  const off_t end = system_calls::lseek(fd_, 0, SEEK_CUR);
  const off_t piece = static_cast<off_t>(written);
  const bool at_end = end >= piece && system_calls::file_size(fd_) == end;
  piece_left_ = !(at_end && system_calls::ftruncate(fd_, end - piece) == 0);
  return fail(short_write_reason(end));
}

void person_out_file::close() {
  failed_ = false;
  error_ = 0;
  piece_left_ = false;
  name_gone_ = false;
  if (fd_ < 0) {
    return;
  }
  const int closed = system_calls::close(fd_);
  fd_ = -1;
  // EINTR still closes the descriptor and loses nothing: every record was
  // written when it was appended.
  if (closed != 0 && errno != EINTR) {
    fail(errno);
  }
}

// ---- reading ----

person_in_file::~person_in_file() { close_descriptor(); }

void person_in_file::close_descriptor() {
  if (fd_ >= 0) {
    system_calls::close(fd_);
    fd_ = -1;
  }
  block_.drop();
}

bool person_in_file::open_for_reading(const char* path) {
  close_descriptor();
  fd_ = open_existing(path, O_RDONLY | O_CLOEXEC);
  failed_ = fd_ < 0;
  open_error_ = failed_ ? errno : 0;
  error_ = 0;
  return !failed_;
}

void person_in_file::close() {
  close_descriptor();
  failed_ = false;
  error_ = 0;
}

widths::int32 person_in_file::seek_to_end() {
  block_.drop();
  const off_t end = fd_ < 0 ? -1 : system_calls::lseek(fd_, 0, SEEK_END);
  if (end < 0) {
    failed_ = true;
    if (fd_ >= 0) {
      error_ = errno;  // a stream that is not open has nothing to seek
    }
    return 0;
  }
  return widths::low_32_bits(end);
}

void person_in_file::rewind() { seek_to(0); }

bool person_in_file::seek_to(widths::int32 position) {
  block_.drop();
  if (fd_ < 0 || position < 0) {
    failed_ = true;  // a position before the start: no record there, no error
  } else if (system_calls::lseek(fd_, off_t{position}, SEEK_SET) < 0) {
    failed_ = true;
    error_ = errno;
  }
  return !failed_;
}

bool person_in_file::refill() {
  const ssize_t got = block_.refill(fd_);
  if (got < 0) {
    error_ = errno;
  }
  return got > 0;
}

bool person_in_file::read_next_record(person& p) {
  if (fd_ < 0) {
    failed_ = true;
  }
  if (failed_) {
    return false;
  }
  if (block_.available() >= record_size) {
    // The whole record is in the block.
    decode_record(block_.next(), p);
    block_.take(record_size);
    return true;
  }
  return read_across_blocks(p);
}

bool person_in_file::read_across_blocks(person& p) {
  // The bytes found replace the first bytes of the person's record, so a
  // read cut short by the end of the file leaves them in its first bytes
  // and the rest of the person as it was.
  record_bytes image = encode_record(p);
  std::size_t taken = 0;
  while (taken < record_size) {
    if (block_.used_up() && !refill()) {
      decode_record(image.data(), p);
      failed_ = true;
      return false;
    }
    taken += block_.take_into(image.data() + taken, record_size - taken);
  }
  decode_record(image.data(), p);
  return true;
}

bool person_in_file::read_record(widths::int16 k, person& p) {
  if (!seek_to(widths::int32{record_offset(k)})) {
    return false;
  }
  return read_next_record(p);
}

}  // namespace reg
