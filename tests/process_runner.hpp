#pragma once
// Runs a program the way the transcript tests need it: in a new session with
// no controlling terminal (so a key wait returns at once), standard input
// from a given text, standard output and standard error captured, in a given
// working directory, killed when it runs past a time limit.

#include <string>
#include <vector>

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
  // Resource limit on the size of files the program writes, or -1 for none.
  long long file_size_limit = -1;
  std::vector<std::string> arguments;
};

run_result run_program(const std::string& path, const std::string& input, const run_options& options = {});

// A fresh empty directory below the system's temporary directory, removed
// with everything in it when the object goes.
class temporary_directory {
 public:
  temporary_directory();
  ~temporary_directory();
  temporary_directory(const temporary_directory&) = delete;
  temporary_directory& operator=(const temporary_directory&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

}  // namespace test_support
