#pragma once
// The bytes of standard input (or of a fixed text), one at a time.
//
// A byte_source is the cursor the console's scanners move over: peek() shows
// the next byte without taking it, advance() takes it. Input is read from the
// descriptor in blocks (a block_cursor), only when the bytes already read are
// used up; a read that a signal interrupted is made again, and one that a
// non-blocking descriptor refused (EAGAIN) is waited for. Once the input has
// ended (the descriptor gave end of file, or an error) the source never
// reads again: peek() gives `end` from then on. A read error is kept in
// error() and reported once, "cannot read standard input: <reason>" with
// status 2, where a report is set.

#include <string_view>

#include "console/block_cursor.hpp"

namespace console {

class report;

class byte_source {
 public:
  static constexpr int end = -1;

  // Reads the descriptor as needed; it is not closed by the source.
  explicit byte_source(int fd);
  // A fixed text; its end is the end of input.
  explicit byte_source(std::string_view text);

  byte_source(const byte_source&) = delete;
  byte_source& operator=(const byte_source&) = delete;

  // The next byte as a value from 0 to 255, or `end`.
  int peek() {
    if (block_.used_up() && !refill()) {
      return end;
    }
    return *block_.next();
  }
  // Takes the byte that peek() showed; does nothing at the end of input.
  void advance() {
    if (!block_.used_up()) {
      block_.take(1);
    }
  }
  // True once the input has ended; peek() has then given `end`.
  bool ended() const { return ended_; }
  // The errno of the read error that ended the input, or 0 (the end of the
  // file or text, or not ended).
  int error() const { return error_; }
  void set_report(report* to) { report_ = to; }

 private:
  bool refill();

  int fd_;
  block_cursor block_;  // its block from the block pool, off the stack
  bool ended_ = false;
  int error_ = 0;
  report* report_ = nullptr;
};

}  // namespace console
