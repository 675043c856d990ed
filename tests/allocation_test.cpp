// The programs' operator new (runtime/allocation.cpp) when memory runs out:
// the plain form ends the run with one line and status 2, never by a signal
// (it cannot throw: the programs have no exception machinery); the nothrow
// form gives a null pointer and the run goes on.

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>

#include "tests/support/spawn.hpp"

namespace {

using test_support::run_program;
using test_support::run_result;

struct allocation_case {
  const char* why;
  const char* form;
  int status;
  const char* out;
  std::string err;
};

// What the probe asks for: half the address space and one byte more.
const std::string too_many = std::to_string(std::numeric_limits<std::size_t>::max() / 2 + 1);

TEST(allocation, a_failed_allocation_gives_a_line_and_status_2_or_a_null_pointer) {
  const allocation_case cases[] = {
      {"the plain form: one line saying what could not be allocated, status 2, nothing after it", "plain", 2, "",
       "allocation_probe: out of memory: " + too_many + " bytes could not be allocated, the run ends here\n"},
      {"the nothrow form: a null pointer, and the run goes on", "nothrow", 0, "null\n", ""},
  };
  for (const allocation_case& c : cases) {
    SCOPED_TRACE(c.why);
    const run_result r = run_program({.argv = {ALLOCATION_PROBE_PATH, c.form}});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
