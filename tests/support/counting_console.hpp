#pragma once
// Console services that only count what they are asked to do, for running a
// dialogue in the test's own process (tests and fuzz targets alike), with a
// hook that can act at a given key wait.

#include <functional>

#include "console/console.hpp"

namespace test_support {

class counting_console final : public console::console_services {
 public:
  void clear_screen() override { ++clears; }
  void wait_for_key() override {
    ++waits;
    if (on_wait) {
      on_wait(waits);
    }
  }
  int clears = 0;
  int waits = 0;
  // Called at each key wait with its number, counted from 1; may be empty.
  std::function<void(int)> on_wait;
};

}  // namespace test_support
