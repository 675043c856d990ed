#include "personreg/person_file.hpp"

#include <cerrno>

#include "personreg/record_reader.hpp"
#include "system/system_calls.hpp"

namespace personreg {

using system_floor::failure;

numeric::widths::int16 end_position(numeric::widths::int32 length) {
  return numeric::widths::wrap_to_16(numeric::widths::bits_of(length));
}

numeric::widths::int16 record_count(numeric::widths::int16 endpos) {
  return numeric::widths::wrap_to_16(std::uint32_t{numeric::widths::as_unsigned_16(endpos)} / record_size);
}

numeric::widths::int16 record_offset(numeric::widths::int16 k) {
  constexpr numeric::widths::int16 size = numeric::widths::wrap_to_16(record_size);
  return numeric::widths::wrapping_mul(numeric::widths::wrapping_sub(k, numeric::widths::int16{1}), size);
}

// ---- appending ----

namespace {
// Never created: a missing file stays missing. Never truncated: what is
// there stays.
constexpr system_floor::open_mode append_flags =
    system_floor::open_mode::write | system_floor::open_mode::append | system_floor::open_mode::close_on_exec;
}  // namespace

failure person_out_file::open_for_appending(const char* path) { return appender_.open(path, append_flags, report_); }

// ---- reading ----

person_in_file::~person_in_file() { close(); }

void person_in_file::close() {
  if (fd_ >= 0) {
    system_floor::close(fd_);
    fd_ = -1;
  }
  block_.drop();
  failed_ = false;
}

failure person_in_file::open_for_reading(const char* path, console::report* report) {
  close();
  path_ = path;
  const open_result opened =
      open_data_file(path, system_floor::open_mode::read | system_floor::open_mode::close_on_exec, report);
  fd_ = opened.fd;
  failed_ = fd_ < 0;
  return opened.failure;
}

read_result person_in_file::fail(int reason) {
  failed_ = true;
  return reason != 0 ? read_result::error(reason) : read_result::nothing();
}

length_result person_in_file::seek_to_end() {
  block_.drop();
  if (fd_ < 0) {
    failed_ = true;  // a stream that is not open has nothing to seek
    return {};
  }
  const system_floor::file_position end = system_floor::seek(fd_, 0, system_floor::seek_from::end);
  if (end < 0) {
    return {0, fail(errno).failure(path_)};
  }
  return {numeric::widths::low_32_bits(end), {}};
}

read_result person_in_file::rewind() { return seek_to(0); }

read_result person_in_file::seek_to(numeric::widths::int32 position) {
  block_.drop();
  if (fd_ < 0 || position < 0) {
    return fail();  // a position before the start: no record there, no error
  }
  if (system_floor::seek(fd_, system_floor::file_position{position}, system_floor::seek_from::start) < 0) {
    return fail(errno);
  }
  return failed_ ? read_result::nothing() : read_result::made();
}

read_result person_in_file::read_next_record(person& p) {
  if (fd_ < 0 || failed_) {
    return fail();
  }
  if (const unsigned char* record = take_whole_record(block_)) {
    decode_record(record, p);
    return read_result::made();
  }
  return read_across_blocks(p);
}

read_result person_in_file::read_across_blocks(person& p) {
  // The bytes found replace the first bytes of the person's record, so a
  // read cut short by the end of the file leaves them in its first bytes
  // and the rest of the person as it was.
  record_bytes image = encode_record(p);
  const gathered_record gathered = gather_record(block_, fd_, image.data());
  decode_record(image.data(), p);
  if (!gathered.whole()) {
    return fail(gathered.error);
  }
  return read_result::made();
}

read_result person_in_file::read_record(numeric::widths::int16 k, person& p) {
  const read_result sought = seek_to(numeric::widths::int32{record_offset(k)});
  if (!sought) {
    return sought;
  }
  return read_next_record(p);
}

}  // namespace personreg
