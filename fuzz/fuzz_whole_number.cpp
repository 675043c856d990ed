// The whole-number reads (`long` and `int`) on arbitrary standard input.
//
// The first byte chooses, bit by bit, which of the two reads comes next; the
// other bytes are the input, read in place, so a read past its end is caught
// by the address sanitizer. Every read is checked against a plain model of
// the reading rules: the same values in the same order, the same point of
// failure, a failed read that leaves its variable as it was, and the end of
// input told apart from a character that is not a number.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "fuzz/fuzz_support.hpp"
#include "numeric/widths.hpp"

namespace {

using fuzz_support::check;

// The reading rules, written out once more as simply as they can be said.
class whole_number_model {
 public:
  explicit whole_number_model(std::string_view text) : text_(text) {}

  // The 32-bit pattern of the next number; false when the read fails.
  bool next(std::uint32_t& bits) {
    if (failed_) {
      return false;
    }
    while (pos_ < text_.size() && is_white_space(text_[pos_])) {
      ++pos_;
    }
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      negative = text_[pos_] == '-';
      ++pos_;
    }
    if (pos_ == text_.size() || !is_digit(text_[pos_], 10)) {
      failed_ = true;
      ended_ = pos_ == text_.size();
      return false;
    }
    unsigned base = 10;
    if (text_[pos_] == '0') {
      ++pos_;
      base = 8;
      if (pos_ < text_.size() && (text_[pos_] == 'x' || text_[pos_] == 'X')) {
        ++pos_;
        base = 16;
      }
    }
    std::uint32_t magnitude = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_], base)) {
      magnitude = magnitude * base + digit(text_[pos_]);
      ++pos_;
    }
    bits = negative ? 0u - magnitude : magnitude;
    return true;
  }

  bool ended_at_failure() const { return ended_; }

 private:
  static bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  static std::uint32_t digit(char c) {
    if (c >= '0' && c <= '9') {
      return static_cast<std::uint32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
      return static_cast<std::uint32_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
      return static_cast<std::uint32_t>(c - 'A' + 10);
    }
    return 99;
  }
  static bool is_digit(char c, unsigned base) { return digit(c) < base; }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool ended_ = false;
};

constexpr numeric::widths::int32 long_sentinel = 0x5A5A5A5A;
constexpr numeric::widths::int16 int_sentinel = 0x5A5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const unsigned choices = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string out_text;
  console::text_writer out(out_text);
  console::text_reader in(text, &out);
  whole_number_model model(text);

  // Every read that succeeds takes at least one byte, so this ends.
  for (unsigned k = 0;; ++k) {
    std::uint32_t bits = 0;
    const bool expected = model.next(bits);
    bool got = false;
    if ((choices >> (k % 8)) & 1u) {
      numeric::widths::int16 value = int_sentinel;
      got = in.read_int(value);
      check(got == expected);
      check(value == (got ? numeric::widths::wrap_to_16(bits) : int_sentinel));
    } else {
      numeric::widths::int32 value = long_sentinel;
      got = in.read_long(value);
      check(got == expected);
      check(value == (got ? numeric::widths::wrap_to_32(bits) : long_sentinel));
    }
    check(in.failed() == !got);
    if (!got) {
      check(in.input_ended() == model.ended_at_failure());
      break;
    }
  }
  // A failed stream fails every read at once and leaves the variables alone.
  numeric::widths::int32 l = long_sentinel;
  numeric::widths::int16 i = int_sentinel;
  check(!in.read_long(l) && l == long_sentinel);
  check(!in.read_int(i) && i == int_sentinel);
  check(out_text.empty());
  return 0;
}
