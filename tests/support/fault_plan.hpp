#pragma once
// The fault plan of the test-only builds of the programs (fault_seam/ in
// the build folder; system/system_call_seam.hpp has the hook), as a test
// gives it and reads back what the run did.
//
// The plan reaches the program in the environment variable `plan_variable`:
// steps separated by blanks, each for one call, counted from 1 over all the
// entries of the floor (system/) in the order the run makes them:
//   <call>:<errno>           the call fails with that errno (a number)
//   <call>:short:<count>     a read or write of more bytes is made with `count`
//   <call>:kill              the program is killed (SIGKILL) before the call
//   <call>:rename:<from>:<to>  before the call is made, `to` is replaced by
//                            `from` (rename(2)), as another program saving
//                            the file would replace it
//   <call>:append:<from>:<to>  before the call is made, the bytes of the
//                            file `from` are appended to `to`, as another
//                            writer that takes no lock would append them
// With `record_variable` naming a file, every call appends one line to it:
// "<entry> <descriptor> <path>", -1 for no descriptor and - for no path.
// Both are read by the test-only builds alone; the installed programs
// contain none of this.

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

inline constexpr const char* plan_variable = "CONSOLE_FAULT_PLAN";
inline constexpr const char* record_variable = "CONSOLE_FAULT_RECORD";

// One call of a recorded run.
struct recorded_call {
  std::string entry;
  int fd = -1;
  std::string path;  // empty for none
};

// The calls of a record file, in order; empty when there is none.
std::vector<recorded_call> read_call_record(const std::string& record_path);

// Steps of a plan, written as the program reads them.
std::string fail_call(std::size_t call, int error);
std::string shorten_call(std::size_t call, std::size_t count);
std::string rename_before_call(std::size_t call, std::string_view from, std::string_view to);
std::string kill_before_call(std::size_t call);
std::string append_before_call(std::size_t call, std::string_view from, std::string_view to);

}  // namespace test_support
