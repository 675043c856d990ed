/*
 * Hands out the data file's records one at a time, from the read block itself when a record lies
 * whole in it, otherwise from across_, where its pieces are joined.
 */
#include "personreg-file/record_source.hpp"

#include <cerrno>
#include <fcntl.h>

#include "console/system_calls.hpp"
#include "personreg/person_file.hpp"

namespace regfile {

record_source::~record_source() {
  if (fd_ >= 0) {
    console::system_calls::close(fd_);
  }
}

reg::file_failure record_source::open(const char* path, console::report* report) {
  const reg::open_result opened = reg::open_data_file(path, O_RDONLY, report);
  fd_ = opened.fd;
  return opened.failure;
}

const unsigned char* record_source::next() {
  if (fd_ < 0) {
    return nullptr;
  }
  if (block_.available() >= reg::record_size) {
    const unsigned char* record = block_.next();
    block_.take(reg::record_size);
    ++count_;
    return record;
  }
  // A record that is not whole in the block: gathered across reads.
  std::size_t taken = 0;
  while (taken < reg::record_size) {
    if (block_.used_up()) {
      const ssize_t got = block_.refill(fd_);
      if (got <= 0) {
        error_ = got < 0 ? errno : 0;
        // The bytes gathered for a record that never became whole: a file of 100 bytes gives two
        // records and then a tail of 4.
        tail_ = taken;
        return nullptr;
      }
    }
    taken += block_.take_into(across_.data() + taken, reg::record_size - taken);
  }
  ++count_;
  return across_.data();
}

}  // namespace regfile
