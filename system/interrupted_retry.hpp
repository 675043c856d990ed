#pragma once
// A system call that a signal interrupted, made again.
//
// A call that fails with EINTR did nothing: a signal came before it could,
// and the handler has run. retry_interrupted(call) makes `call` again until
// it gives anything else, and hands on that result with errno as the last
// call left it. `call` takes no arguments and gives what the system call
// gives: -1 with errno set on failure. Whatever it changes between calls (a
// timeout that a call counts down, say) is seen by the next call.
//
// Calls that must not be made again after EINTR (close, whose descriptor is
// gone however it failed) do not come here. It keeps no state and allocates
// nothing, so a signal handler may use it.

#include <cerrno>
#include <type_traits>

namespace system_floor {

template <typename Call>
auto retry_interrupted(Call&& call) noexcept(noexcept(call())) -> decltype(call()) {
  static_assert(std::is_signed_v<decltype(call())>, "a system call's result: -1 on failure");
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) {
      return result;
    }
  }
}

}  // namespace system_floor
