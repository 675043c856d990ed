#pragma once
// What every fuzz target shares: the check that turns a broken promise into
// a finding, and console services that only count what they are asked to do.

#include <cstdlib>

#include "console.hpp"

namespace fuzz_support {

// A failed check aborts: libFuzzer reports the input as a crash.
inline void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

class quiet_console final : public console::console_services {
 public:
  void clear_screen() override { ++clears; }
  void wait_for_key() override { ++waits; }
  int clears = 0;
  int waits = 0;
};

}  // namespace fuzz_support
