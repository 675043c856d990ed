#pragma once
// The system's text for an error code.

namespace system_floor {

// An error as the system gives it: an errno value, never 0 for an error.
using error_code = int;

// The system's own text for `error` (strerror today).
const char* error_text(error_code error);

}  // namespace system_floor
