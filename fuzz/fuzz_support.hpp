#pragma once
// What every fuzz target shares: the check that turns a broken promise into
// a finding. The counting console and the in-process dialogue run come from
// the test support (tests/support/dialogue_run.hpp).

#include <cstdlib>

namespace fuzz_support {

// A failed check aborts: libFuzzer reports the input as a crash.
inline void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace fuzz_support
