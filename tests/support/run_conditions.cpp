/*
 * Counts the CPUs in the calling thread's affinity mask, taking 1 when the mask cannot be read.
 */
#include "tests/support/run_conditions.hpp"

#include <sched.h>

namespace test_support {

unsigned usable_cpus() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
    return 1;
  }
  const int count = CPU_COUNT(&mask);
  return count > 0 ? static_cast<unsigned>(count) : 1u;
}

}  // namespace test_support
