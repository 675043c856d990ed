/*
 * Formats each item, gathers the bytes in one pooled block and hands them to a descriptor or a
 * string. Numbers are turned into text in a local array and go through put_field(), which pads
 * them and appends. append_past_room() takes the block when there is none yet and empties it
 * through flush() whenever it is full. flush() alone moves bytes out, so a string sink sees
 * nothing before a flush.
 */
#include "console/text_writer.hpp"

#include <cerrno>
#include <cstring>

#include "console/block_pool.hpp"
#include "console/report.hpp"
#include "numeric/decimal_text.hpp"
#include "numeric/float_format.hpp"
#include "system/interrupted_retry.hpp"
#include "system/system_calls.hpp"

namespace console {

using numeric::decimal_room;
using numeric::float_text;
using numeric::format_float;
using numeric::put_decimal;
using numeric::wide_decimal_room;

text_writer::text_writer(int fd) : fd_(fd), terminal_(system_floor::is_terminal(fd)) {}

text_writer::text_writer(std::string& sink, sink_append append_to_sink)
    : sink_(&sink), append_to_sink_(append_to_sink) {}

// The flush comes first because it still reads the buffer that is then given back.
text_writer::~text_writer() {
  flush();
  block_pool::give_back(reinterpret_cast<unsigned char*>(buffer_));
}

void text_writer::fail(int reason) {
  failed_ = true;
  error_ = reason;
  if (report_ != nullptr) {
    report_failure(*report_, system_floor::failure::of_error("cannot write", "standard output", error_),
                   system_failure_status);
  }
}

void text_writer::take_buffer() {
  buffer_ = reinterpret_cast<char*>(block_pool::take());
  capacity_ = block_pool::block_size;
}

text_writer& text_writer::operator<<(numeric::widths::int32 value) {
  char digits[decimal_room];
  const char* const end = put_decimal(digits, value);
  put_field(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  return *this;
}

text_writer& text_writer::operator<<(std::uint64_t value) {
  char digits[wide_decimal_room];
  const char* const end = put_decimal(digits, value);
  put_field(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  return *this;
}

text_writer& text_writer::operator<<(float value) {
  float_text room;
  put_field(format_float(value, room));
  return *this;
}

void text_writer::write_raw(std::string_view bytes) {
  append(bytes);
  end_item();
}

// Width 8 and item "-12" give a pad of 5, written before the item, or after it when left_ is set.
// Pads longer than the blanks go out in several pieces.
void text_writer::put_field(std::string_view item) {
  static constexpr std::string_view blanks = "                                                ";
  std::size_t pad = 0;
  if (width_ > 0 && item.size() < static_cast<std::size_t>(width_)) {
    pad = static_cast<std::size_t>(width_) - item.size();
  }
  width_ = 0;
  if (left_) {
    append(item);
  }
  while (pad > 0) {
    const std::size_t n = pad < blanks.size() ? pad : blanks.size();
    append(blanks.substr(0, n));
    pad -= n;
  }
  if (!left_) {
    append(item);
  }
  end_item();
}

void text_writer::append_past_room(std::string_view bytes) {
  if (buffer_ == nullptr) {
    take_buffer();
  }
  // With 3 bytes of room and 5 to store, 3 are copied, the full buffer is flushed and 2 follow.
  // flush() resets used_ even on a failed writer, so there is room again and the loop ends.
  while (!bytes.empty()) {
    if (used_ == capacity_) {
      flush();
    }
    const std::size_t room = capacity_ - used_;
    const std::size_t n = bytes.size() < room ? bytes.size() : room;
    std::memcpy(buffer_ + used_, bytes.data(), n);
    used_ += n;
    last_byte_ = bytes[n - 1];
    total_ += n;
    bytes.remove_prefix(n);
  }
}

void text_writer::end_item() {
  if (terminal_) {
    flush();
  }
}

// Later items are still copied in and counted in total_; for a descriptor, the failed_ test in
// flush() discards them.
void text_writer::drop_output() {
  used_ = 0;
  failed_ = true;
}

void text_writer::flush() {
  if (used_ == 0) {
    return;
  }
  if (sink_ != nullptr) {
    append_to_sink_(*sink_, buffer_, used_);
    used_ = 0;
    return;
  }
  const char* next = buffer_;
  std::size_t left = used_;
  // Cleared before writing, so whatever a failure leaves unwritten is dropped and not sent again.
  used_ = 0;
  while (left > 0 && !failed_) {
    const system_floor::byte_count put =
        system_floor::retry_interrupted([&] { return system_floor::write(fd_, next, left); });
    // A write may take only part: of 100 bytes with 60 put, the loop goes on with 40.
    if (put > 0) {
      next += put;
      left -= static_cast<std::size_t>(put);
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
               system_floor::retry_interrupted([&] { return system_floor::wait_until_ready(fd_, true); }) == 1) {
      // A non-blocking descriptor that is full for now: waited for, then
      // written again.
    } else {
      // write() gives 0 only for a count of 0; call it a full device.
      fail(put < 0 ? errno : ENOSPC);
    }
  }
}

}  // namespace console
