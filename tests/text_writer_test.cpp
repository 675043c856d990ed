// Writing to the console: numbers, fields and when output is passed on.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/text_writer.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using console::text_writer;

TEST(text_writer, numbers_are_decimal_with_a_minus_only_when_negative) {
  std::string text;
  {
    // The writer lives in an inner scope so that its destruction hands over whatever it still
    // buffers before text is compared.
    text_writer out(text);
    // The lowest 32-bit value is spelled as a subtraction because 2147483648 alone does not fit in
    // a 32-bit int.
    out << std::int32_t{0} << " " << std::int32_t{-2147483647 - 1} << " " << std::int16_t{-32768} << " "
        << std::int16_t{32767};
  }
  EXPECT_EQ(text, "0 -2147483648 -32768 32767");
}

// Counts and sizes, at every change in the number of digits up to the most
// an unsigned 64-bit number has.
TEST(text_writer, counts_are_decimal_to_the_last_of_64_bits) {
  std::uint64_t power = 1;
  for (int digits = 1; digits <= 20; ++digits) {
    // Takes both sides of each change in length: with digits at 3 the values are 100, 99, 101 and
    // 999. At 20 digits power * 10 - 1 would overflow, so the largest 64-bit value stands in.
    const std::uint64_t cases[] = {power, power - 1, power + 1, digits < 20 ? power * 10 - 1 : UINT64_MAX};
    for (const std::uint64_t value : cases) {
      std::string text;
      {
        text_writer out(text);
        out << value;
      }
      EXPECT_EQ(text, std::to_string(value));
    }
    // At 20 digits power is 10^19, and ten times that no longer fits in 64 bits.
    if (digits < 20) {
      power *= 10;
    }
  }
  std::string text;
  {
    text_writer out(text);
    out << std::uint32_t{4294967295u} << " " << std::size_t{0};
  }
  EXPECT_EQ(text, "4294967295 0");
}

TEST(text_writer, a_width_applies_to_the_next_item_only) {
  struct row {
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*write)(text_writer&);
    // Null means the expected text is built in the loop below instead of being spelled out here.
    const char* want;
    const char* why;
  } const rows[] = {
      {[](text_writer& o) {
         o.set_width(6);
         o << std::int32_t{1} << std::int32_t{2};
       },
       "     12", "right-adjusted by default, then back to no width"},
      {[](text_writer& o) {
         o.set_width(6);
         o.set_left();
         o << std::int32_t{1} << "|";
       },
       "1     |", "left adjustment puts the blanks after"},
      {[](text_writer& o) {
         o.set_left();
         o.set_width(3);
         o << "a";
         o.set_width(3);
         o << std::int32_t{-5};
       },
       "a  -5 ", "left adjustment stays on"},
      {[](text_writer& o) {
         o.set_width(3);
         o << "toolong";
       },
       "toolong", "a longer item is written whole"},
      {[](text_writer& o) {
         o.set_width(5);
         o << "";
       },
       "     ", "an empty item fills its field"},
      {[](text_writer& o) {
         o.set_width(100);
         o << "x";
       },
       nullptr, "a wide field (more blanks than one chunk)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string text;
    {
      text_writer out(text);
      r.write(out);
    }
    if (r.want != nullptr) {
      EXPECT_EQ(text, r.want);
    } else {
      // A width of 100 less the one character of the item leaves 99 blanks in front.
      EXPECT_EQ(text, std::string(99, ' ') + "x");
    }
  }
}

TEST(text_writer, output_waits_for_a_flush_on_a_pipe) {
  const test_support::pipe_ends fds = test_support::make_pipe();
  // Without this the first read below, on a pipe that is still empty, would block forever instead
  // of returning -1.
  test_support::set_nonblocking(fds.read);
  char got[16];
  {
    text_writer out(fds.write.get());
    EXPECT_FALSE(out.is_terminal());
    out << "abc";
    EXPECT_LT(::read(fds.read.get(), got, sizeof got), 0) << "nothing passed on before the flush";
    out.flush();
    EXPECT_EQ(::read(fds.read.get(), got, sizeof got), 3);
    // No flush follows, so these two bytes reach the pipe only through the writer's destruction at
    // the end of the scope.
    out << "de";
  }
  EXPECT_EQ(::read(fds.read.get(), got, sizeof got), 2) << "the rest is written when the writer goes";
}

TEST(text_writer, output_larger_than_the_buffer_arrives_whole_and_in_order) {
  std::string text;
  std::string want;
  {
    text_writer out(text);
    // The numbers 0 to 29999 with their line ends come to 168890 bytes.
    for (int k = 0; k < 30000; ++k) {
      out << std::int32_t{k} << "\n";
      want += std::to_string(k) + "\n";
    }
  }
  EXPECT_EQ(text, want);
}

// The buffers come from a pool of a few static blocks, then from the heap:
// writers alive at once, more of them than the pool holds, and made again
// after some are gone, each keep their own bytes, a buffer's worth and more.
TEST(text_writer, writers_alive_at_once_each_keep_their_own_bytes) {
  constexpr int writers = 7;
  // Sized once and not resized afterwards, so the strings the writers were given stay in place
  // while those writers live.
  std::vector<std::string> texts(writers);
  std::vector<std::string> want(writers);
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<text_writer>> outs;
    for (int w = 0; w < writers; ++w) {
      texts[static_cast<std::size_t>(w)].clear();
      want[static_cast<std::size_t>(w)].clear();
      outs.push_back(std::make_unique<text_writer>(texts[static_cast<std::size_t>(w)]));
    }
    for (int k = 0; k < 20000; ++k) {
      // The writers take turns item by item, so buffers shared by mistake would mix. Since k stays
      // below 20000, the ranges never meet: writer 3 writes 300000 to 319999, writer 4 starts at
      // 400000.
      for (int w = 0; w < writers; ++w) {
        *outs[static_cast<std::size_t>(w)] << std::int32_t{w * 100000 + k} << " ";
        want[static_cast<std::size_t>(w)] += std::to_string(w * 100000 + k) + " ";
      }
    }
    // Destroying the writers passes on their remaining bytes, so this has to come before the
    // comparison. It also gives their buffers back before the second round makes seven new
    // writers.
    outs.clear();
    EXPECT_EQ(texts, want) << "round " << round;
  }
}

}  // namespace
