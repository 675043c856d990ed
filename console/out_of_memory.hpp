#pragma once
// The end of a run that cannot get the memory it needs: one line on
// standard error, "PROGRAM: out of memory: SIZE bytes could not be
// allocated, the run ends here", and exit status 2 (a failure of the
// system), at once, never by a signal. For operator new (runtime/), the
// streams' blocks (block_pool.hpp) and the key wait's saved signal actions,
// which have no failure of their own to give back: a run without its
// streams has no way to say anything else.

#include <cstddef>

namespace console {

// Writes the line (put together on the stack: nothing more can be
// allocated for it) and ends the process with status 2. Nothing pending in
// the streams is passed on.
[[noreturn]] void end_run_out_of_memory(std::size_t size) noexcept;

}  // namespace console
