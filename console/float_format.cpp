/*
 * Returns a view into the caller's buffer, valid only while that lasts.
 */
#include "float_format.hpp"

namespace console {

std::string_view format_float(float, float_text& room) {
  room.chars[0] = '?';
  return {room.chars, 1};
}

}  // namespace console
