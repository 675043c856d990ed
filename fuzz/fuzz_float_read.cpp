// The float read on arbitrary standard input.
//
// The bytes are the input, read in place, so a read past its end is caught by
// the address sanitizer. Every read is checked against a model: the accepted
// text is found by the syntax of a decimal number (optional sign, digits with
// an optional point and fraction, an optional exponent that must have
// digits), converted by the C library's correctly rounded strtold, clamped to
// the largest finite float and rounded to float. The value must match bit for
// bit; the same point of failure; a failed read leaves its variable as it was.
//
// strtold rounds to the read's extended precision only where long double is
// the x87 format, so the target is built there only.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "fuzz/fuzz_support.hpp"
#include "numeric/x87_extended.hpp"

static_assert(NUMERIC_X87_EXTENDED,
              "the model converts with strtold: it holds only where long double is the x87 format");

namespace {

using fuzz_support::check;

class float_model {
 public:
  explicit float_model(std::string_view text) : text_(text) {}

  bool next(float& value) {
    if (failed_) {
      return false;
    }
    while (pos_ < text_.size() && is_white_space(text_[pos_])) {
      ++pos_;
    }
    const std::size_t start = pos_;
    if (at('+') || at('-')) {
      ++pos_;
    }
    std::size_t digits = take_digits();
    if (at('.')) {
      ++pos_;
      digits += take_digits();
    }
    if (digits == 0) {
      return fail();
    }
    if (at('e') || at('E')) {
      ++pos_;
      if (at('+') || at('-')) {
        ++pos_;
      }
      if (take_digits() == 0) {
        return fail();
      }
    }
    const std::string accepted(text_.substr(start, pos_ - start));
    long double wide = std::strtold(accepted.c_str(), nullptr);
    constexpr long double largest = static_cast<long double>(std::numeric_limits<float>::max());
    if (wide > largest) {
      wide = largest;
    } else if (wide < -largest) {
      wide = -largest;
    }
    value = static_cast<float>(wide);
    return true;
  }

  bool ended_at_failure() const { return ended_; }

 private:
  static bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  std::size_t take_digits() {
    std::size_t count = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      ++pos_;
      ++count;
    }
    return count;
  }
  bool fail() {
    failed_ = true;
    ended_ = pos_ == text_.size();
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool ended_ = false;
};

constexpr std::uint32_t sentinel_bits = 0x7FC12345u;  // a NaN no read can make

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string out_text;
  console::text_writer out(out_text);
  console::text_reader in(text, &out);
  float_model model(text);

  for (;;) {
    float expected = 0;
    const bool expected_ok = model.next(expected);
    float value = std::bit_cast<float>(sentinel_bits);
    const bool got = in.read_float(value);
    check(got == expected_ok);
    check(in.failed() == !got);
    if (!got) {
      check(std::bit_cast<std::uint32_t>(value) == sentinel_bits);
      check(in.input_ended() == model.ended_at_failure());
      break;
    }
    check(std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(expected));
  }
  float value = std::bit_cast<float>(sentinel_bits);
  check(!in.read_float(value) && std::bit_cast<std::uint32_t>(value) == sentinel_bits);
  check(out_text.empty());
  return 0;
}
