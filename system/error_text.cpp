#include "system/error_text.hpp"

#include <cstring>

namespace system_floor {

const char* error_text(error_code error) { return std::strerror(error); }

}  // namespace system_floor
