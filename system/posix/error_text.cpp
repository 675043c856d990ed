// The text of an error code, for POSIX: the C library's own.
#include <cstring>

#include "system/system_calls.hpp"

namespace system_floor {

const char* error_text(error_code error) noexcept { return std::strerror(error); }

}  // namespace system_floor
