/*
 * Builds the text steps that the hook in fault_seam.cpp parses, and reads the lines it records
 * back into structs.
 */
#include "tests/support/fault_plan.hpp"

#include <fstream>
#include <sstream>

namespace test_support {

std::vector<recorded_call> read_call_record(const std::string& record_path) {
  std::vector<recorded_call> calls;
  std::ifstream in(record_path);
  std::string line;
  // A file that cannot be opened fails the first getline, leaving the result empty.
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    recorded_call call;
    fields >> call.entry >> call.fd >> call.path;
    if (call.path == "-") {
      call.path.clear();
    }
    calls.push_back(call);
  }
  return calls;
}

// A number in second place, where other steps have a word, means failure: (3, 5) gives 3:5.
std::string fail_call(std::size_t call, int error) { return std::to_string(call) + ":" + std::to_string(error); }

std::string shorten_call(std::size_t call, std::size_t count) {
  return std::to_string(call) + ":short:" + std::to_string(count);
}

// Neither path may hold a blank or colon: the parser splits there.
std::string rename_before_call(std::size_t call, std::string_view from, std::string_view to) {
  return std::to_string(call) + ":rename:" + std::string(from) + ":" + std::string(to);
}

std::string kill_before_call(std::size_t call) { return std::to_string(call) + ":kill"; }

std::string append_before_call(std::size_t call, std::string_view from, std::string_view to) {
  return std::to_string(call) + ":append:" + std::string(from) + ":" + std::string(to);
}

}  // namespace test_support
