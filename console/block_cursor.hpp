#pragma once
// Bytes read from a descriptor a block at a time, and the place up to which
// they have been taken.
//
// The bytes not yet taken are next() to next() + available(). refill() reads
// the next block in place of them, once they are used up; drop() forgets them
// (after a seek, say). A cursor can instead be shown bytes held elsewhere (a
// fixed text) and move over them.
//
// The block is part of the cursor, not allocated, and so part of whatever
// object holds the cursor: reading never needs memory the run might not get.
// A cursor points into itself, so it is neither copied nor moved.

#include <cstddef>
#include <cstring>
#include <sys/types.h>

namespace console {

class block_cursor {
 public:
  static constexpr std::size_t block_size = 64 * 1024;

  block_cursor() = default;
  block_cursor(const block_cursor&) = delete;
  block_cursor& operator=(const block_cursor&) = delete;

  // Moves over the `count` bytes at `bytes`, which the caller keeps, in place
  // of the bytes not yet taken.
  void show(const unsigned char* bytes, std::size_t count) {
    next_ = bytes;
    limit_ = bytes + count;
  }

  const unsigned char* next() const { return next_; }
  std::size_t available() const { return static_cast<std::size_t>(limit_ - next_); }
  bool used_up() const { return next_ == limit_; }
  // Takes `count` bytes, at most available().
  void take(std::size_t count) { next_ += count; }
  // Copies up to `count` of the bytes not yet taken to `into` and takes them;
  // tells how many there were.
  std::size_t take_into(unsigned char* into, std::size_t count) {
    const std::size_t n = count < available() ? count : available();
    std::memcpy(into, next_, n);
    next_ += n;
    return n;
  }
  // Forgets the bytes not yet taken.
  void drop() { next_ = limit_ = block_; }

  // Reads up to a block from `fd` in place of the bytes not yet taken, which
  // are forgotten; a read that a signal interrupted is made again, and one
  // that a non-blocking descriptor refused (EAGAIN) once it can go on. Gives what
  // the read gave: the number of bytes now available, 0 at the end of the
  // file, -1 with errno set on an error (no bytes are available after those).
  ssize_t refill(int fd);

 private:
  unsigned char block_[block_size];
  const unsigned char* next_ = block_;
  const unsigned char* limit_ = block_;
};

}  // namespace console
