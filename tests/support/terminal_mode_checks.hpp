#pragma once
// The check every terminal test makes at the end of a run: the terminal is
// back in the mode it had before the program started.

#include <gtest/gtest.h>

#include "tests/support/pty_session.hpp"
#include "tests/support/terminal_modes.hpp"

namespace test_support {

inline ::testing::AssertionResult mode_as_before(const pty_session& session) {
  if (same_mode(session.terminal_mode(), session.initial_mode())) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the terminal was left in another mode\nwant: "
                                       << describe_mode(session.initial_mode())
                                       << "\n got: " << describe_mode(session.terminal_mode());
}

}  // namespace test_support
