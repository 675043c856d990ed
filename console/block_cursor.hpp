#pragma once
// Bytes read from a descriptor a block at a time, and the place up to which
// they have been taken.
//
// The bytes not yet taken are next() to next() + available(). refill() reads
// the next block in place of them, once they are used up; drop() forgets them
// (after a seek, say). A cursor can instead be shown bytes held elsewhere (a
// fixed text) and move over them.
//
// The block comes from the block pool (console/block_pool.hpp) at the first
// refill and goes back to it with the cursor: whatever object holds a
// cursor, a local or a member of a local, keeps its 64 KiB off the stack.
// A cursor that only moves over bytes held elsewhere takes no block. A
// cursor owns its block, so it is neither copied nor moved.

#include <cstddef>
#include <cstring>

#include "console/block_pool.hpp"
#include "system/system_calls.hpp"

namespace console {

class block_cursor {
 public:
  static constexpr std::size_t block_size = block_pool::block_size;

  block_cursor() = default;
  ~block_cursor() { block_pool::give_back(block_); }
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
  // file, -1 with errno set on an error (no bytes are available after
  // those). Where no block can be had the run ends (block_pool.hpp).
  system_floor::byte_count refill(int fd);

 private:
  unsigned char* block_ = nullptr;  // block_size bytes once taken
  const unsigned char* next_ = nullptr;
  const unsigned char* limit_ = nullptr;
};

}  // namespace console
