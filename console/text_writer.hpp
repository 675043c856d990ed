#pragma once
// Standard output as a formatted text stream.
//
// Items are written into a buffer and passed on to the descriptor when the
// buffer fills, on flush(), and when the writer is destroyed; when the
// descriptor is a terminal, after every item. A field width applies to the
// next item only and then falls back to 0; the field is filled with blanks,
// the item at its right unless left adjustment is on. Left adjustment, once
// switched on, stays on. An item longer than its field is written whole.
//
// An item with no field, off a terminal, that fits in the buffer is copied
// in by the inline code below; every other item takes put_field().
//
// A write that a non-blocking descriptor refuses for now (EAGAIN: a full
// pipe, a terminal made non-blocking) is waited for and made again; it is no
// failure.
//
// A write to the descriptor that fails (a full disk, a pipe with no reader
// when SIGPIPE is ignored, a terminal gone) makes the writer failed for
// good: the reason is kept in error(), the report (if one is set) gets the
// line "cannot write standard output: <reason>" once, with status 2, and
// from then on output is dropped.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "numeric/widths.hpp"

namespace console {

class report;

class text_writer {
 public:
  // Writes to the descriptor, which the writer does not close.
  explicit text_writer(int fd);
  // Collects everything written in `sink` (for tests and in-process runs).
  // The appending is made here, where a sink is given, so that the programs,
  // which give none, contain no string code.
  explicit text_writer(std::string& sink)
      : text_writer(sink, [](std::string& to, const char* bytes, std::size_t size) { to.append(bytes, size); }) {}
  ~text_writer();

  text_writer(const text_writer&) = delete;
  text_writer& operator=(const text_writer&) = delete;

  text_writer& operator<<(std::string_view text) {
    if (width_ == 0 && !terminal_ && text.size() <= capacity_ - used_) {
      copy_fitting(text);
    } else {
      put_field(text);
    }
    return *this;
  }
  // Always inlined, so that the length of a literal is known where it is
  // written. Left out of line (as g++ -O3 leaves it in the calculator's
  // dialogue) every literal costs a call of strlen, and the program a lookup
  // of strlen at run time (bench/run-cost counts it).
  [[gnu::always_inline]] text_writer& operator<<(const char* text) { return *this << std::string_view(text); }
  text_writer& operator<<(numeric::widths::int32 value);
  text_writer& operator<<(numeric::widths::int16 value) { return *this << numeric::widths::int32{value}; }
  // Counts, sizes and record numbers, which pass 32 bits in files of any
  // length (a size_t is one or the other, by the machine).
  text_writer& operator<<(std::uint64_t value);
  text_writer& operator<<(std::uint32_t value) { return *this << std::uint64_t{value}; }
  // A float in the console's floating format.
  text_writer& operator<<(float value);
  // Characters and other types have no meaning of their own here.
  text_writer& operator<<(char) = delete;
  text_writer& operator<<(bool) = delete;
  text_writer& operator<<(double) = delete;

  // Raw bytes, with no field: the control sequences of the terminal.
  void write_raw(std::string_view bytes);

  void set_width(int width) { width_ = width < 0 ? 0 : width; }
  void set_left() { left_ = true; }

  // Passes on everything pending. A write error is remembered (failed(),
  // error()), reported and the pending output dropped.
  void flush();
  bool failed() const { return failed_; }
  // The errno of the failed write, or 0.
  int error() const { return error_; }
  // Where a failed write of this writer, which is standard output, is
  // reported; none for standard error, whose failure has nowhere to go.
  void set_report(report* to) { report_ = to; }
  // Takes the buffer now rather than at the first item: for a program that
  // must not end for want of it (block_pool.hpp) once it has begun to change
  // a file.
  void take_buffer_now() {
    if (buffer_ == nullptr) {
      take_buffer();
    }
  }
  // Drops everything pending and everything written from now on, as a
  // failed writer does, with no error and no report.
  void drop_output();

  // True when the descriptor is a terminal.
  bool is_terminal() const { return terminal_; }
  // The descriptor written to, or -1 for a writer into a string.
  int descriptor() const { return fd_; }
  // True when nothing was written yet or the last byte written ends a line.
  bool at_line_start() const { return last_byte_ == '\n'; }
  // How many bytes were written to the writer in all.
  std::size_t total_written() const { return total_; }

 private:
  using sink_append = void (*)(std::string& sink, const char* bytes, std::size_t size);
  text_writer(std::string& sink, sink_append append_to_sink);

  void put_field(std::string_view item);
  // Bytes that fit in the room left in the buffer taken.
  void copy_fitting(std::string_view bytes) {
    if (!bytes.empty()) {
      std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      last_byte_ = bytes.back();
      total_ += bytes.size();
    }
  }
  // The usual case inline: the bytes fit in the buffer taken. The others
  // (no buffer yet, or a buffer that fills) go the long way.
  void append(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) {
      copy_fitting(bytes);
    } else {
      append_past_room(bytes);
    }
  }
  void append_past_room(std::string_view bytes);
  void end_item();

  // Takes the buffer from the pool (which ends the run when it has none).
  void take_buffer();
  // Makes the writer failed for good with `reason`, and reports it once.
  void fail(int reason);

  int fd_ = -1;
  std::string* sink_ = nullptr;
  sink_append append_to_sink_ = nullptr;
  // From the block pool (console/block_pool.hpp) at the first item, like the
  // reader's block, rather than from the heap or the stack: a calculator run
  // then never starts the C library's allocator, a large part of the
  // dialogue's own cost in bench/run-cost. A writer that writes nothing (a
  // standard error with nothing to report) takes none. capacity_ is 0 until
  // the buffer is taken, so the first item goes the long way, which takes
  // it.
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  int width_ = 0;
  bool left_ = false;
  bool terminal_ = false;
  bool failed_ = false;
  int error_ = 0;
  char last_byte_ = '\n';
  std::size_t total_ = 0;
  report* report_ = nullptr;
};

}  // namespace console
