#pragma once
// Files as the tests make and check them: a temporary directory that goes
// with everything in it, and whole-file reads and writes.

#include <string>

namespace test_support {

// A fresh empty directory below the system's temporary directory (mode
// 0700), removed with everything in it when the object goes.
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
