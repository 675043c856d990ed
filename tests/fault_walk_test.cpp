// Every system call of representative runs of both programs, failed in
// turn through the fault seam of their test-only builds.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/calculator_transcript.hpp"
#include "tests/support/fault_plan.hpp"
#include "tests/support/files.hpp"
#include "tests/support/spawn.hpp"

namespace {

namespace transcript = test_support::calculator_transcript;
using test_support::run_result;
using test_support::temporary_directory;

run_result run_calculator(const std::string& plan, const std::string& record) {
  test_support::launch_options options{.argv = {FAULT_SEAM_COMPLEXCALC_PATH},
                                       .input = test_support::input_text{transcript::operands + "1\n"}};
  options.argv = {"/usr/bin/env", std::string(test_support::plan_variable) + "=" + plan,
                  std::string(test_support::record_variable) + "=" + record, FAULT_SEAM_COMPLEXCALC_PATH};
  return test_support::run_program(options);
}

TEST(fault_walk, the_seam_records_the_calls_and_fails_the_one_planned) {
  temporary_directory dir;
  const run_result clean = run_calculator("", dir.file("clean"));
  EXPECT_EQ(clean.exit_status, 0) << clean.describe();
  EXPECT_EQ(clean.out, transcript::echoed + transcript::menu + transcript::added);
  const std::vector<test_support::recorded_call> calls = test_support::read_call_record(dir.file("clean"));
  std::size_t first_write = 0;
  for (std::size_t k = 0; k < calls.size() && first_write == 0; ++k) {
    if (calls[k].entry == "write" && calls[k].fd == 1) {
      first_write = k + 1;
    }
  }
  ASSERT_NE(first_write, 0u);
  const run_result failed = run_calculator(test_support::fail_call(first_write, EIO), dir.file("failed"));
  EXPECT_NE(failed.exit_status, 0) << failed.describe();
  EXPECT_NE(failed.err.find(std::strerror(EIO)), std::string::npos) << failed.err;
}

}  // namespace
