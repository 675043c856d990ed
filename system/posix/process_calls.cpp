// The process entries of system_calls.hpp, for glibc on Linux: only the
// line of a failed allocation (console/out_of_memory.cpp) makes them. No hook:
// neither can fail.
#include <cerrno>
#include <unistd.h>

#include "system/system_calls.hpp"

namespace system_floor {

const char* started_name() noexcept { return program_invocation_short_name; }

void end_process_now(int status) noexcept { ::_exit(status); }

}  // namespace system_floor
