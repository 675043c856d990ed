#pragma once
// The records of the data file in order, read through one block of its own
// from the file as it is: the register's readers take no lock, and neither
// does this one. The file is opened by the register's open_data_file() (an
// existing regular file, never a FIFO or a device, above descriptor 2).

#include <cstddef>
#include <cstdint>

#include "console/block_cursor.hpp"
#include "console/report.hpp"
#include "personreg/person_file.hpp"
#include "personreg/record_bytes.hpp"
#include "system/failure.hpp"

namespace personreg_file {

class record_source {
 public:
  record_source() = default;
  ~record_source();
  record_source(const record_source&) = delete;
  record_source& operator=(const record_source&) = delete;

  // The failure of the open (waits for a lease reported to `report`), or
  // none. `path` (the caller's string, kept) names the file in failures.
  system_floor::failure open(const char* path, console::report* report);
  // The next whole record, or null at the end of the file or on a read
  // error (read_failure() then failed). The bytes stay until the next call.
  const unsigned char* next();
  // After next() gave null at the end: the bytes of a torn tail, 0 to 47.
  std::size_t tail() const { return tail_; }
  // Records given so far.
  std::uint64_t count() const { return count_; }
  // After next() gave null: "cannot read PATH" with the error, or none at
  // the end of the file.
  system_floor::failure read_failure() const {
    return error_ != 0 ? system_floor::failure::of_error("cannot read", path_, error_) : system_floor::failure{};
  }

 private:
  const char* path_ = "";
  int fd_ = -1;
  int error_ = 0;
  std::size_t tail_ = 0;
  std::uint64_t count_ = 0;
  personreg::record_bytes across_{};
  console::block_cursor block_;
};

}  // namespace personreg_file
