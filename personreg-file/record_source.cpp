/*
 * Hands out the whole records of one data file in order. open() comes first, then next() until it
 * gives null; only then do tail() and read_failure() tell how the file ended.
 */
#include "personreg-file/record_source.hpp"

#include "personreg/person_file.hpp"
#include "personreg/record_reader.hpp"
#include "system/system_calls.hpp"

namespace personreg_file {

record_source::~record_source() {
  if (fd_ >= 0) {
    system_floor::close(fd_);
  }
}

system_floor::failure record_source::open(const char* path, console::report* report) {
  path_ = path;
  const personreg::open_result opened = personreg::open_data_file(path, system_floor::open_mode::read, report);
  fd_ = opened.fd;
  return opened.failure;
}

const unsigned char* record_source::next() {
  if (fd_ < 0) {
    return nullptr;
  }
  if (const unsigned char* record = personreg::take_whole_record(block_)) {
    ++count_;
    return record;
  }
  // No whole record is left in the block: one split between two reads is put together in across_.
  const personreg::gathered_record gathered = personreg::gather_record(block_, fd_, across_.data());
  if (!gathered.whole()) {
    error_ = gathered.error;
    tail_ = gathered.found;
    return nullptr;
  }
  ++count_;
  return across_.data();
}

}  // namespace personreg_file
