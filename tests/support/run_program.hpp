#pragma once
// Runs a program to its end the way the transcript tests need it, through
// spawn: in a new session with no controlling terminal (so a key wait
// returns at once), the signals as a login shell leaves them, standard input
// from a given text, standard output and standard error captured, in a given
// working directory, killed when it runs past a time limit.

#include <string>
#include <vector>

#include "tests/support/files.hpp"

namespace test_support {

struct run_result {
  std::string out;
  std::string err;
  int exit_status = -1;  // the status of a normal exit, or -1
  int signal = 0;        // the signal that ended the program, or 0
  bool timed_out = false;
};

struct run_options {
  std::string working_directory = ".";
  double time_limit_seconds = 20;
  // Resource limit on the size of files the program writes (soft and hard),
  // or -1 for none.
  long long file_size_limit = -1;
  // Resource limit on the size of the program's data (RLIMIT_DATA, what
  // `ulimit -d` sets: its data segments, heap and private writable
  // mappings; soft and hard), or -1 for none.
  long long data_size_limit = -1;
  std::vector<std::string> arguments;
  // Standard input from this descriptor of the test's instead of the text, or
  // -1.
  int input_descriptor = -1;
  // Standard output to this descriptor of the test's instead of a pipe (`out`
  // stays empty), or -1.
  int output_descriptor = -1;
  // Signals the program starts with ignored, on purpose.
  std::vector<int> ignored_signals;
  // As root, run the program as nobody (see spawn_options::as_nobody).
  bool as_nobody = false;
};

run_result run_program(const std::string& path, const std::string& input, const run_options& options = {});

}  // namespace test_support
