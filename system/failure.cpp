#include "system/failure.hpp"

namespace system_floor {

const char* reason_text(const failure& failed) {
  switch (failed.kind) {
    case failure_kind::system:
      return error_text(failed.error);
    case failure_kind::not_a_regular_file:
      return "not a regular file";
    case failure_kind::name_gone:
      return "removed or renamed while waiting for its lock";
    case failure_kind::cannot_lock:
      return "cannot be locked here";
    case failure_kind::name_keeps_moving:
      return "replaced again and again while waiting for its lock";
    case failure_kind::symbolic_link:
      return "a symbolic link";
    case failure_kind::none:
      break;
  }
  return "no failure";
}

}  // namespace system_floor
