#pragma once
// The open(2) flags of an open_mode: the one place where the floor's modes
// meet O_*.

#include <fcntl.h>

#include "system/system_calls.hpp"

namespace system_floor {

constexpr int open_flags(open_mode mode) {
  int flags = has(mode, open_mode::read_write) ? O_RDWR : has(mode, open_mode::write) ? O_WRONLY : O_RDONLY;
  if (has(mode, open_mode::append)) {
    flags |= O_APPEND;
  }
  if (has(mode, open_mode::non_blocking)) {
    flags |= O_NONBLOCK;
  }
  if (has(mode, open_mode::no_controlling_terminal)) {
    flags |= O_NOCTTY;
  }
  if (has(mode, open_mode::close_on_exec)) {
    flags |= O_CLOEXEC;
  }
  return flags;
}

}  // namespace system_floor
