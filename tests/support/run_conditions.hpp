#pragma once
// What a test knows of the conditions it runs in: under a user-mode emulator
// (a cross build run with qemu), in a sanitizer build, and on how many CPUs.
//
// Under an emulator what the kernel shows of a process is the emulator's,
// not the program's; a test that looks at it skips itself there by name:
//
//   if (test_support::runs_under_emulator) GTEST_SKIP() << "why";
//
// A test whose size is a matter of choice (a soak, a sweep) sizes itself
// from all three, so that it stays well inside its time limit on a small
// machine and under the emulator.

namespace test_support {

#ifdef TESTS_RUN_UNDER_EMULATOR
inline constexpr bool runs_under_emulator = true;
#else
inline constexpr bool runs_under_emulator = false;
#endif

#ifdef TESTS_RUN_UNDER_SANITIZER
inline constexpr bool runs_under_sanitizer = true;
#else
inline constexpr bool runs_under_sanitizer = false;
#endif

// The CPUs this process may run on: its affinity mask, as nproc counts them
// (taskset narrows it; std::thread::hardware_concurrency() does not see
// that). At least 1.
unsigned usable_cpus();

}  // namespace test_support
