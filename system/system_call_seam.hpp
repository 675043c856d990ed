#pragma once
// The hook at the top of every entry of the floor (system_calls.hpp, and the
// terminal's mode).
//
// In the installed programs it is nothing: each entry is the bare wrapper
// over the C library, with no test code and no indirection. A test-only
// build compiles the same sources again with SYSTEM_FAULT_SEAM defined and
// links the fault plan's hook (tests/support/fault_seam.cpp), which defines
// fault_seam::enter(): it counts and records every call, and makes the one
// a test chose fail with its errno, or shortens its count.

#include <cstddef>

#if defined(SYSTEM_FAULT_SEAM)

#include <cerrno>

namespace system_floor::fault_seam {

// Called first in every entry: `entry` is its name, `fd` the descriptor it
// works on (-1 for none), `path` the file it names (or null), `count` the
// byte count of a read or write (or null). Gives the errno the entry is to
// fail with, or 0 to go on, with *count possibly made smaller.
int enter(const char* entry, int fd, const char* path, std::size_t* count) noexcept;

}  // namespace system_floor::fault_seam

#define SYSTEM_SEAM_HOOK(entry, fd, path, count, failure)                                                    \
  do {                                                                                                       \
    if (const int seam_fault = ::system_floor::fault_seam::enter(entry, fd, path, count); seam_fault != 0) { \
      errno = seam_fault;                                                                                    \
      return failure;                                                                                        \
    }                                                                                                        \
  } while (false)

#else

#define SYSTEM_SEAM_HOOK(entry, fd, path, count, failure) \
  do {                                                    \
  } while (false)

#endif

// An entry on a descriptor; one that names a file; a read or write, whose
// count a plan may shorten. `failure` is what the entry gives when it fails
// (empty for one that gives nothing).
#define SYSTEM_CALL_SEAM(entry, fd, failure) SYSTEM_SEAM_HOOK(entry, fd, nullptr, nullptr, failure)
#define SYSTEM_CALL_SEAM_PATH(entry, path, failure) SYSTEM_SEAM_HOOK(entry, -1, path, nullptr, failure)
#define SYSTEM_CALL_SEAM_COUNT(entry, fd, count, failure) SYSTEM_SEAM_HOOK(entry, fd, nullptr, &(count), failure)
