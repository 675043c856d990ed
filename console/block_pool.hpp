#pragma once
// The large buffers of the console's streams, kept out of the stack.
//
// The writers' buffers and the readers' blocks are 64 KiB each: as parts of
// their objects they would put 192 to 256 KiB on the stack of a program
// whose streams are locals, far more than a small stack limit leaves (a
// run needs no more stack than /bin/true: docs/performance.md). The
// streams take their buffer from here instead, when they first
// need one: one of a few blocks in static storage while one is free (as
// many as a program holds streams at once: standard output, standard error,
// standard input and the data file's reader), from the heap beyond them (a
// test or a fuzzing harness that holds more). A block taken is given back
// when its stream goes, for the next one.
//
// The programs have one thread; so do the users of the streams in the tests
// and harnesses (one dialogue at a time per process). The pool keeps no
// lock: streams are made and destroyed on one thread.

#include <cstddef>

namespace console::block_pool {

inline constexpr std::size_t block_size = 64 * 1024;

// A block of block_size bytes, or nullptr when none is free and the heap
// has none either.
unsigned char* take() noexcept;
// Gives back a block that take() gave; nullptr is ignored.
void give_back(unsigned char* block) noexcept;

}  // namespace console::block_pool
