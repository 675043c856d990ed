#pragma once
// The large buffers of the console's streams, kept out of the stack and out
// of the programs' static storage.
//
// The writers' buffers and the readers' blocks are 64 KiB each: as parts of
// their objects they would put 192 to 256 KiB on the stack of a program
// whose streams are locals, far more than a small stack limit leaves (a
// run needs no more stack than /bin/true: docs/performance.md); as static
// storage they would make every program's image that much larger, and the
// kernel would refuse to start it under a data-size limit where a plain C
// program runs. The streams take their block from here instead, when they
// first need one: a block given back earlier while there is one, else new
// memory from the system (system_floor::map_memory, not the C library's
// allocator: a calculator run then never starts the allocator, a large part
// of the dialogue's own cost in bench/run-cost). A block given back is kept
// for the next stream and never returned to the system: a program holds
// at most four at once (standard output, standard error, standard input
// and the data file's reader), a test or a fuzzing harness as many as it
// holds streams at once.
//
// A block that cannot be had ends the run with the out-of-memory line
// (out_of_memory.hpp), status 2: a stream without its block has no way to
// pass on or report anything, and one line that tells why is all a run
// without memory can say.
//
// The programs have one thread; so do the users of the streams in the tests
// and harnesses (one dialogue at a time per process). The pool keeps no
// lock: streams are made and destroyed on one thread.

#include <cstddef>

namespace console::block_pool {

inline constexpr std::size_t block_size = 64 * 1024;

// A block of block_size bytes, aligned for any object; never nullptr.
unsigned char* take() noexcept;
// Gives back a block that take() gave, for the next take(); nullptr is
// ignored.
void give_back(unsigned char* block) noexcept;

// A block held for as long as the object lives.
class held_block {
 public:
  held_block() : bytes_(take()) {}
  ~held_block() { give_back(bytes_); }
  held_block(const held_block&) = delete;
  held_block& operator=(const held_block&) = delete;

  unsigned char* bytes() const { return bytes_; }

 private:
  unsigned char* bytes_;
};

}  // namespace console::block_pool
