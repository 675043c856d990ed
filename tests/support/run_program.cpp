/*
 * Turns a transcript test's flat options into those of spawn, runs the program to its end and
 * gathers its output and the way it ended into one result.
 */
#include "tests/support/run_program.hpp"

#include <chrono>
#include <sys/resource.h>

#include "tests/support/spawn.hpp"

namespace test_support {

run_result run_program(const std::string& path, const std::string& input, const run_options& options) {
  spawn_options spawning;
  spawning.argv.push_back(path);
  spawning.argv.insert(spawning.argv.end(), options.arguments.begin(), options.arguments.end());
  // Descriptor 0 is a valid choice, so only a negative value selects the text; with a descriptor
  // the text is ignored.
  if (options.input_descriptor >= 0) {
    spawning.input = input_descriptor{options.input_descriptor};
  } else {
    spawning.input = input_text{input};
  }
  spawning.output_descriptor = options.output_descriptor;
  spawning.working_directory = options.working_directory;
  // A limit of 0 is a real limit, under which the program cannot write a byte to a regular file.
  if (options.file_size_limit >= 0) {
    const auto limit = static_cast<rlim_t>(options.file_size_limit);
    spawning.limits.push_back({RLIMIT_FSIZE, limit, limit});
  }
  if (options.data_size_limit >= 0) {
    const auto limit = static_cast<rlim_t>(options.data_size_limit);
    spawning.limits.push_back({RLIMIT_DATA, limit, limit});
  }
  spawning.ignored_signals = options.ignored_signals;
  spawning.as_nobody = options.as_nobody;
  // Fractions survive down to the millisecond: 1.5 becomes 1500 ms, but 0.0005 is cut to 0.
  spawning.time_limit =
      std::chrono::duration_cast<milliseconds>(std::chrono::duration<double>(options.time_limit_seconds));

  process program = spawn(spawning);
  const exit_report end = program.run_to_end();
  run_result result;
  result.out = program.output();
  result.err = program.errors();
  // A program ended by a signal gets -1, so it cannot pass for one that exited with 0.
  result.exit_status = end.exited ? end.code : -1;
  result.signal = end.signal;
  result.timed_out = end.timed_out;
  return result;
}

}  // namespace test_support
