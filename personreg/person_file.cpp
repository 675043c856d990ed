#include "personreg/person_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace reg {
namespace {

int open_retrying(const char* path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t write_retrying(int fd, const unsigned char* bytes, std::size_t count) {
  ssize_t put = -1;
  do {
    put = ::write(fd, bytes, count);
  } while (put < 0 && errno == EINTR);
  return put;
}

// Holds a write lock over the whole file while it lives, on the open file
// description (so it is released when the descriptor closes, and two opens
// of the file in one process exclude each other as two processes do). A
// file system that cannot lock leaves the holder without the lock.
class whole_file_lock {
 public:
  explicit whole_file_lock(int fd) : fd_(fd) {
    struct flock whole = lock_request(F_WRLCK);
    int result = 0;
    do {
      result = ::fcntl(fd_, F_OFD_SETLKW, &whole);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
  }
  ~whole_file_lock() {
    if (held_) {
      struct flock whole = lock_request(F_UNLCK);
      ::fcntl(fd_, F_OFD_SETLK, &whole);
    }
  }
  whole_file_lock(const whole_file_lock&) = delete;
  whole_file_lock& operator=(const whole_file_lock&) = delete;

 private:
  static struct flock lock_request(short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end of the file, however far it grows
    return whole;
  }

  int fd_;
  bool held_ = false;
};

// Why a write stopped short: a short write sets no errno. A file-size limit
// that the piece reached, or else a full device.
int short_write_reason(off_t end) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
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
    ::close(fd_);
  }
}

bool person_out_file::fail(int reason) {
  failed_ = true;
  error_ = reason;
  return false;
}

bool person_out_file::open_for_appending(const char* path) {
  close();
  // No O_CREAT: a missing file stays missing. No O_TRUNC: what is there stays.
  fd_ = open_retrying(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) {
    return fail(errno);
  }
  return true;
}

bool person_out_file::append_record(const person& p) {
  if (failed_) {
    return false;
  }
  if (fd_ < 0) {
    return fail(EBADF);
  }
  unsigned char image[record_size];
  std::memcpy(image, &p, record_size);
  // The write and its repair under the lock: another copy of the program
  // cannot append between them.
  const whole_file_lock lock(fd_);
  // One write for the whole record: with O_APPEND the kernel puts it at the
  // end in one piece, so records of other appenders cannot come between its
  // bytes.
  const ssize_t put = write_retrying(fd_, image, record_size);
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
  const off_t end = ::lseek(fd_, 0, SEEK_CUR);
  const off_t piece = static_cast<off_t>(written);
  struct stat st {};
  const bool at_end = end >= piece && ::fstat(fd_, &st) == 0 && st.st_size == end;
  piece_left_ = !(at_end && ::ftruncate(fd_, end - piece) == 0);
  return fail(short_write_reason(end));
}

void person_out_file::close() {
  failed_ = false;
  error_ = 0;
  piece_left_ = false;
  if (fd_ < 0) {
    return;
  }
  const int closed = ::close(fd_);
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
    ::close(fd_);
    fd_ = -1;
  }
  drop_buffer();
}

bool person_in_file::open_for_reading(const char* path) {
  close_descriptor();
  fd_ = open_retrying(path, O_RDONLY | O_CLOEXEC);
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
  drop_buffer();
  const off_t end = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_END);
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
  drop_buffer();
  if (fd_ < 0 || position < 0) {
    failed_ = true;  // a position before the start: no record there, no error
  } else if (::lseek(fd_, off_t{position}, SEEK_SET) < 0) {
    failed_ = true;
    error_ = errno;
  }
  return !failed_;
}

bool person_in_file::refill() {
  drop_buffer();
  for (;;) {
    const ssize_t got = ::read(fd_, block_, block_size);
    if (got > 0) {
      limit_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      return false;
    }
    if (errno != EINTR) {
      error_ = errno;
      return false;
    }
  }
}

bool person_in_file::read_next_record(person& p) {
  if (fd_ < 0) {
    failed_ = true;
  }
  if (failed_) {
    return false;
  }
  if (limit_ - next_ >= record_size) {
    // The whole record is in the block.
    std::memcpy(&p, block_ + next_, record_size);
    next_ += record_size;
    return true;
  }
  return read_across_blocks(p);
}

bool person_in_file::read_across_blocks(person& p) {
  // The bytes go straight into the person as they are found, so a read cut
  // short by the end of the file leaves them in its first bytes.
  unsigned char* const image = reinterpret_cast<unsigned char*>(&p);
  std::size_t taken = 0;
  while (taken < record_size) {
    if (next_ == limit_ && !refill()) {
      failed_ = true;
      return false;
    }
    const std::size_t n = std::min<std::size_t>(record_size - taken, limit_ - next_);
    std::memcpy(image + taken, block_ + next_, n);
    next_ += n;
    taken += n;
  }
  return true;
}

bool person_in_file::read_record(widths::int16 k, person& p) {
  if (!seek_to(widths::int32{record_offset(k)})) {
    return false;
  }
  return read_next_record(p);
}

}  // namespace reg
