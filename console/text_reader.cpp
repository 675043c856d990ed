/*
 * Turns the bytes of one source into numbers, characters and lines. A read first goes through
 * begin_read(), which flushes the tied writer so that a prompt shows before input is awaited, and
 * which refuses while an earlier failure stands. Number and character reads then skip white space;
 * line reads and discards take it as it comes.
 */
#include "console/text_reader.hpp"

#include <limits>

#include "console/number_scan.hpp"
#include "console/text_writer.hpp"
#include "numeric/extended_narrowing.hpp"

namespace console {

using numeric::extended;

text_reader::text_reader(int fd, text_writer* tie) : source_(fd), tie_(tie) {}

text_reader::text_reader(std::string_view text, text_writer* tie) : source_(text), tie_(tie) {}

bool text_reader::begin_read() {
  if (tie_ != nullptr) {
    tie_->flush();
  }
  return !failed_;
}

bool text_reader::fail() {
  failed_ = true;
  return false;
}

// A number too large is no failure: the scan wraps in 32 bits, so 4294967297 gives 1.
bool text_reader::read_whole(std::uint32_t& bits) {
  if (!begin_read()) {
    return false;
  }
  skip_white_space(source_);
  if (scan_whole_number(source_, bits) != scan_status::ok) {
    return fail();
  }
  return true;
}

bool text_reader::read_long(numeric::widths::int32& value) {
  std::uint32_t bits = 0;
  if (!read_whole(bits)) {
    return false;
  }
  value = numeric::widths::wrap_to_32(bits);
  return true;
}

bool text_reader::read_int(numeric::widths::int16& value) {
  std::uint32_t bits = 0;
  if (!read_whole(bits)) {
    return false;
  }
  value = numeric::widths::wrap_to_16(bits);
  return true;
}

bool text_reader::read_float(float& value) {
  extended wide;
  if (!begin_read()) {
    return false;
  }
  skip_white_space(source_);
  if (scan_decimal_float(source_, wide) != scan_status::ok) {
    return fail();
  }
  // Beyond the float range the value is clamped, not made infinite.
  const extended largest(std::numeric_limits<float>::max());
  const extended lowest(std::numeric_limits<float>::lowest());
  // Compared while still wide: 1e39, or the infinity a huge exponent gives, becomes the largest
  // float.
  if (wide > largest) {
    wide = largest;
  } else if (wide < lowest) {
    wide = lowest;
  }
  value = numeric::widths::round_to_float(wide);
  return true;
}

bool text_reader::read_char(char& value) {
  if (!begin_read()) {
    return false;
  }
  skip_white_space(source_);
  const int c = source_.peek();
  if (c == byte_source::end) {
    return fail();
  }
  source_.advance();
  value = static_cast<char>(static_cast<unsigned char>(c));
  return true;
}

bool text_reader::discard_char() {
  if (!begin_read()) {
    return false;
  }
  if (source_.peek() == byte_source::end) {
    return fail();
  }
  source_.advance();
  return true;
}

bool text_reader::read_line(char* line, std::size_t room) {
  if (room == 0) {
    return fail();
  }
  line[0] = '\0';
  line_cut_ = false;
  if (!begin_read()) {
    return false;
  }
  std::size_t stored = 0;
  while (stored + 1 < room) {
    const int c = source_.peek();
    if (c == byte_source::end) {
      break;
    }
    source_.advance();
    if (c == '\n') {
      line[stored] = '\0';
      return true;
    }
    line[stored++] = static_cast<char>(static_cast<unsigned char>(c));
  }
  line[stored] = '\0';
  // The buffer is full. With room 4, "abcd" stores "abc" and marks a cut; "abc" and a newline
  // marks none, and the newline stays unread.
  if (stored + 1 == room && stored > 0) {
    const int next = source_.peek();
    line_cut_ = next != '\n' && next != byte_source::end;
  }
  // An empty line has already returned above, so this is input with no line left; a last line
  // without a newline still succeeds.
  if (stored == 0 && source_.ended()) {
    return fail();
  }
  return true;
}

// Does without begin_read(), so it works after a failed read too, and meeting the end of input
// sets no failure.
void text_reader::discard_rest_of_line() {
  for (int c = source_.peek(); c != byte_source::end; c = source_.peek()) {
    source_.advance();
    if (c == '\n') {
      return;
    }
  }
}

}  // namespace console
