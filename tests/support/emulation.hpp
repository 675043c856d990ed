#pragma once
// Whether the tests run under a user-mode emulator (a cross build run with
// qemu): what the kernel shows of a process there is the emulator's, not
// the program's. A test that looks at it skips itself there by name:
//
//   if (test_support::runs_under_emulator) GTEST_SKIP() << "why";

namespace test_support {

#ifdef TESTS_RUN_UNDER_EMULATOR
inline constexpr bool runs_under_emulator = true;
#else
inline constexpr bool runs_under_emulator = false;
#endif

}  // namespace test_support
