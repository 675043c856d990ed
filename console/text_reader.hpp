#pragma once
// Standard input as a formatted text stream, by the console's reading rules.
//
// Before each item, white space is skipped (except for the line read and the
// one-character discard). A read that finds no item marks the stream failed;
// from then on every read fails at once, without waiting for input, and leaves
// its variable as it was, until clear_failure(). End of input is a state of its
// own: input_ended() tells a read that met the end apart from one that met a
// character that is not a number.
//
// The reader is tied to the console's output: whatever was written is passed
// on before each read. A read error of the descriptor (not EAGAIN, which is
// waited for) ends the input as its end would, and is kept in read_error().

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/byte_source.hpp"
#include "numeric/widths.hpp"

namespace console {

class text_writer;

class text_reader {
 public:
  // Reads the descriptor (standard input is 0); `tie` is flushed before each read.
  text_reader(int fd, text_writer* tie);
  // Reads a fixed text; its end is the end of input.
  text_reader(std::string_view text, text_writer* tie);

  // A whole number built in 32 bits with wrap-around (the `long` read).
  bool read_long(numeric::widths::int32& value);
  // The low 16 bits of a whole number, as a signed 16-bit value (the `int` read).
  bool read_int(numeric::widths::int16& value);
  // A decimal floating number, read at extended precision, clamped to plus or
  // minus the largest finite float, then rounded to the nearest float.
  bool read_float(float& value);
  // The first character that is not white space.
  bool read_char(char& value);
  // Takes exactly one character, whatever it is.
  bool discard_char();
  // A line of at most room - 1 characters into `line`, always zero-terminated.
  // No white space is skipped. A line end ends the line and is taken, not
  // stored; after room - 1 characters reading stops and the rest of the line
  // stays unread. The end of input ends the line too; it fails the read only
  // when no character was stored. On a failed stream it stores an empty line.
  bool read_line(char* line, std::size_t room);
  // True when the last read_line stopped at room - 1 characters with more of
  // its line unread (not its line end, not the end of input).
  bool line_cut() const { return line_cut_; }

  // Forgets a failure; reads go on from the next unread character.
  void clear_failure() { failed_ = false; }
  // Takes every character up to and including the next line end.
  void discard_rest_of_line();

  bool failed() const { return failed_; }
  bool input_ended() const { return source_.ended(); }
  // The errno of the read error that ended the input, or 0: an input that
  // ended in an error did not end.
  int read_error() const { return source_.error(); }
  // Where a read error is reported (byte_source.hpp).
  void set_report(report* to) { source_.set_report(to); }
  text_writer* tie() const { return tie_; }

 private:
  // Passes on the tied output; tells whether a read may go on.
  bool begin_read();
  bool fail();
  // The shared whole-number read: the 32 bits of the number, wrapped.
  bool read_whole(std::uint32_t& bits);

  byte_source source_;
  text_writer* tie_;
  bool failed_ = false;
  bool line_cut_ = false;
};

}  // namespace console
