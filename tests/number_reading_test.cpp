// Reading numbers, characters and lines from the console's input.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace {

using console::text_reader;

// What is left unread after a read: every remaining byte of the input.
std::string rest_of(text_reader& in) {
  // A reader whose last read failed refuses further reads, so without this the leftover of a
  // failed case would come back empty and its check would prove nothing.
  in.clear_failure();
  std::string rest;
  // Room for one character and its terminator, so each read_line below takes a single step through
  // the input.
  char one[2];
  // A full array leaves the line end unread, and the next call takes it and stores an empty line,
  // which is how a line end is recognised and put back as '\n'. For "s\n" the calls give "s", then
  // "", then fail at the end of input. The reader is left failed and used up, so this has to be
  // the last thing a test does with it.
  while (in.read_line(one, sizeof one)) {
    rest += one[0] != '\0' ? one[0] : '\n';
  }
  return rest;
}

// One text with the results of two separate reads, one into 32 bits and one into 16. Where `ok` is
// false, the wanted numbers are not compared.
struct whole_case {
  const char* input;
  bool ok;
  std::int32_t want_long;  // the `long` read
  std::int16_t want_int;   // the `int` read of the same text
  // Compared after the `long` read only.
  const char* rest;        // what stays unread (up to the end of the line)
  const char* why;
};

// The wrapped values are the low bits of the true number. 70000 - 65536 = 4464, and 40000 - 65536
// = -25536. 99999999999999999999 ends in the hexadecimal digits 630FFFFF, which is 1661992959 as a
// `long`, and its low half FFFF is -1 as an `int`.
const whole_case whole_cases[] = {
    {"42", true, 42, 42, "", "plain decimal"},
    {"  \t\n\r\v\f 7 x", true, 7, 7, " x", "all six white-space characters are skipped"},
    {"-12", true, -12, -12, "", "minus sign"},
    {"+9", true, 9, 9, "", "plus sign"},
    {"010", true, 8, 8, "", "a leading 0 and an octal digit: octal"},
    {"0x1F", true, 31, 31, "", "0x: hexadecimal"},
    {"0XfF", true, 255, 255, "", "0X and mixed-case hexadecimal digits"},
    {"08", true, 0, 0, "8", "0 then 8: the number 0, the 8 stays"},
    {"0", true, 0, 0, "", "a lone 0"},
    {"0.5", true, 0, 0, ".5", "the point ends a whole number"},
    {"0xg", true, 0, 0, "g", "0x with no hexadecimal digit: 0, the x taken"},
    {"2.5", true, 2, 2, ".5", "the menu answer 2.5 reads 2"},
    {"70000", true, 70000, 4464, "", "int keeps the low 16 bits"},
    {"40000", true, 40000, -25536, "", "int: the upper half is negative"},
    {"32768", true, 32768, -32768, "", "int: one past the top"},
    {"-32769", true, -32769, 32767, "", "int: one below the bottom"},
    {"65537", true, 65537, 1, "", "int: 65537 is 1"},
    {"4294967297", true, 1, 1, "", "long wraps at 32 bits"},
    {"2147483648", true, -2147483647 - 1, 0, "", "long: one past the top"},
    {"-2147483649", true, 2147483647, -1, "", "long: one below the bottom"},
    {"99999999999999999999", true, 1661992959, -1, "", "wraps digit by digit, no range check"},
    {"0x100000001", true, 1, 1, "", "hexadecimal wraps too"},
    {"- 5", false, 0, 0, " 5", "a blank between sign and digits: no number, the sign taken"},
    {"-x", false, 0, 0, "x", "a sign followed by a letter"},
    {"abc", false, 0, 0, "abc", "a letter: no number, nothing taken"},
    {"", false, 0, 0, "", "the end of input"},
    {"   \n\n", false, 0, 0, "", "only white space, then the end"},
    {"-", false, 0, 0, "", "a lone sign, then the end"},
};

TEST(number_reading, whole_numbers_read_by_the_console_rules) {
  for (const whole_case& c : whole_cases) {
    SCOPED_TRACE(std::string("input \"") + c.input + "\": " + c.why);
    {
      text_reader in(c.input, nullptr);
      // No row expects 555, so the value shows both that a failed read leaves the variable alone
      // and that a successful one really stores.
      std::int32_t got = 555;
      EXPECT_EQ(in.read_long(got), c.ok);
      EXPECT_EQ(got, c.ok ? c.want_long : 555) << "want " << c.want_long << " got " << got;
      EXPECT_EQ(rest_of(in), c.rest);
    }
    {
      // A fresh reader, because the first one has already used up the text.
      text_reader in(c.input, nullptr);
      std::int16_t got = 555;
      EXPECT_EQ(in.read_int(got), c.ok);
      EXPECT_EQ(got, c.ok ? c.want_int : 555) << "want " << c.want_int << " got " << got;
    }
  }
}

// The first read fails on the letter and takes nothing. Each later call must then fail without
// storing, except that read_line still empties its array.
TEST(number_reading, a_failed_read_fails_every_later_read_until_cleared) {
  text_reader in("abc 5 x", nullptr);
  std::int32_t a = 1;
  std::int16_t b = 2;
  float c = 3;
  char d = 'q';
  char line[8] = "keep";
  EXPECT_FALSE(in.read_long(a));
  EXPECT_TRUE(in.failed());
  EXPECT_FALSE(in.input_ended()) << "a letter is not the end of input";
  EXPECT_FALSE(in.read_int(b));
  EXPECT_FALSE(in.read_float(c));
  EXPECT_FALSE(in.read_char(d));
  EXPECT_FALSE(in.discard_char());
  EXPECT_FALSE(in.read_line(line, sizeof line));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3.0f);
  EXPECT_EQ(d, 'q');
  EXPECT_STREQ(line, "") << "a line read on a failed stream stores an empty line";
  // Clearing drops the failure but skips no input: "abc 5 x" is still waiting. It has no line end,
  // so discarding the rest of the line runs into the end of input.
  in.clear_failure();
  in.discard_rest_of_line();
  EXPECT_TRUE(in.input_ended()) << "the whole line, to the end, was discarded";
}

TEST(number_reading, end_of_input_is_told_apart_from_a_letter) {
  text_reader ended("5", nullptr);
  std::int16_t v = 0;
  EXPECT_TRUE(ended.read_int(v)) << "a number that runs to the end is complete";
  EXPECT_EQ(v, 5);
  // Nothing is left after the 5, so this read fails at the end of input, and `v` must keep its
  // earlier value.
  EXPECT_FALSE(ended.read_int(v));
  EXPECT_TRUE(ended.failed());
  EXPECT_TRUE(ended.input_ended());
  EXPECT_EQ(v, 5);

  text_reader letter("x", nullptr);
  EXPECT_FALSE(letter.read_int(v));
  EXPECT_FALSE(letter.input_ended());
}

struct float_case {
  const char* input;
  bool ok;
  float want;
  const char* rest;
  const char* why;
};

// 16777217 lies halfway between the floats 16777216 and 16777218. The tie between 1 and the next
// float is at 1 + 2^-24, about 1.000000059604644775. The row just above it exceeds it by about
// 2.5e-17, which a double near 1 (spacing about 2.2e-16) would lose, giving 1, so that row fails
// if the reading goes through double. For the short conversion, 5^27 is about 7.5e18 and fits in
// 64 bits.
const float_case float_cases[] = {
    {"2.5", true, 2.5f, "", "fraction"},
    {"-0.5", true, -0.5f, "", "negative fraction"},
    {"3", true, 3.0f, "", "no point"},
    {"5.", true, 5.0f, "", "a point with no fraction digits"},
    {".25", true, 0.25f, "", "no digits before the point"},
    {"+1e3", true, 1000.0f, "", "plus sign and exponent"},
    {"1.5E-2x", true, 0.015f, "x", "upper-case E, negative exponent; the x stays"},
    {"100.1", true, 100.1f, "", "rounded to the nearest float"},
    {"0x1F", true, 0.0f, "x1F", "no hexadecimal floats: reads the 0, x1F stays"},
    {"1e39", true, std::numeric_limits<float>::max(), "", "beyond the float range: the largest float"},
    {"-1e39", true, -std::numeric_limits<float>::max(), "", "and its negative"},
    {"1e5000", true, std::numeric_limits<float>::max(), "", "beyond even the extended range"},
    {"3.4028235677973366e38", true, std::numeric_limits<float>::max(), "",
     "just past the largest float: clamped, not infinite"},
    {"1e-50", true, 0.0f, "", "below the smallest float: zero, no failure"},
    {"16777217", true, 16777216.0f, "", "a tie goes to the even float"},
    {"1.0000000596046448", true, 1.00000012f, "", "just above the tie between 1 and the next float: up"},
    {"1.00000005960464477539062501", true, 1.0f, "",
     "an excess below extended precision is lost first: then a tie, to even"},
    {"9999999999999999999", true, 1e19f, "", "19 significant digits: the most a short conversion takes"},
    {"99999999999999999999", true, 1e20f, "", "20 significant digits are past 2^64: converted exactly (echoed 1e+20)"},
    {"1e-27", true, 1e-27f, "", "a power of ten of -27: the least a short conversion takes"},
    {"1e-28", true, 1e-28f, "", "5^28 is past 2^64: converted exactly (echoed 1e-28)"},
    {"1e28", true, 1e28f, "", "the same edge upward"},
    {"inf", false, 0.0f, "inf", "inf is no number here"},
    {"nan", false, 0.0f, "nan", "nan is no number here"},
    {".", false, 0.0f, "", "a lone point: no number"},
    {"1e", false, 0.0f, "", "an exponent mark without digits: no number"},
    {"1e+x", false, 0.0f, "x", "an exponent sign without digits: no number"},
    {"- 1", false, 0.0f, " 1", "a blank after the sign"},
    {"", false, 0.0f, "", "the end of input"},
};

TEST(number_reading, floats_read_at_extended_precision_and_clamped) {
  for (const float_case& c : float_cases) {
    SCOPED_TRACE(std::string("input \"") + c.input + "\": " + c.why);
    text_reader in(c.input, nullptr);
    float got = 777.0f;
    EXPECT_EQ(in.read_float(got), c.ok);
    const float want = c.ok ? c.want : 777.0f;
    // The bytes are compared because == takes 0 and -0 as equal, so a zero with the wrong sign
    // would pass.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "want " << want << " got " << got;
    EXPECT_EQ(rest_of(in), c.rest);
  }
}

// -0 equals 0 under ==, so the sign has to be asked for with signbit. The second number shows that
// a fraction and an exponent do not lose it.
TEST(number_reading, minus_zero_reads_as_a_negative_zero) {
  text_reader in("-0 -0.0e5", nullptr);
  float a = 1;
  float b = 1;
  ASSERT_TRUE(in.read_float(a));
  ASSERT_TRUE(in.read_float(b));
  EXPECT_TRUE(a == 0.0f && std::signbit(a));
  EXPECT_TRUE(b == 0.0f && std::signbit(b));
}

TEST(number_reading, very_long_numbers_keep_their_scale) {
  // In the first case below, 1 followed by 25000 zeros is 10^25000, and e-25000 brings it back to
  // 1. In the second, the digits 25 end at the 25002nd decimal place, so e25001 gives 25 / 10 =
  // 2.5.
  const std::string zeros(25000, '0');
  struct {
    std::string input;
    float want;
    const char* why;
  } const cases[] = {
      {"1" + zeros + "e-25000", 1.0f, "integer digits past the kept ones still scale the value"},
      {"0." + zeros + "25e25001", 2.5f, "leading zeros of the fraction move the point"},
      {zeros + "2.5", 2.5f, "leading zeros of the integer part count for nothing"},
      {"0." + std::string(25000, '9'), 1.0f, "a long run of nines rounds up to 1"},
      {"1e999999999999999999999", std::numeric_limits<float>::max(), "a huge exponent saturates"},
      {"1e-999999999999999999999", 0.0f, "a huge negative exponent gives zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    text_reader in(c.input, nullptr);
    float got = 7.0f;
    ASSERT_TRUE(in.read_float(got));
    EXPECT_EQ(got, c.want);
    // A leftover digit would let this second read succeed, and a leftover letter would make it
    // fail without the end of input, so both conditions are needed.
    EXPECT_TRUE(in.read_float(got) == false && in.input_ended()) << "the whole number was taken";
  }
}

// read_char skips the blanks and the line end and takes the 'y', then discard_char drops the 'e',
// which leaves "s\n".
TEST(number_reading, a_character_read_takes_the_first_non_blank) {
  text_reader in("  \n yes\n", nullptr);
  char c = 0;
  ASSERT_TRUE(in.read_char(c));
  EXPECT_EQ(c, 'y');
  ASSERT_TRUE(in.discard_char());
  EXPECT_EQ(rest_of(in), "s\n");
}

struct line_case {
  const char* input;
  bool ok;
  const char* want;
  const char* rest;
  const char* why;
};

// A line end is taken only if there is still room when it is reached. After exactly 39 characters
// the array is full, so the '\n' stays for the next read.
const line_case line_cases[] = {
    {"Ann Lee\nnext", true, "Ann Lee", "next", "the line end ends the name and is taken"},
    {"\nnext", true, "", "next", "an empty line is an empty name"},
    {"  lead\n", true, "  lead", "", "blanks at the start belong to the name"},
    {"123456789012345678901234567890123456789\n5", true, "123456789012345678901234567890123456789", "\n5",
     "39 characters: stored whole, the line end stays"},
    {"123456789012345678901234567890123456789ABCDEF\n", true, "123456789012345678901234567890123456789", "ABCDEF\n",
     "45 characters: the last 6 stay"},
    {"tail", true, "tail", "", "the end of input ends a line"},
    {"", false, "", "", "the end of input before any character fails"},
};

TEST(number_reading, a_line_read_takes_at_most_39_characters) {
  for (const line_case& c : line_cases) {
    SCOPED_TRACE(std::string("input \"") + c.input + "\": " + c.why);
    text_reader in(c.input, nullptr);
    char name[40];
    // The filler makes sure that the terminator found below was written by read_line, also in the
    // row where the read fails and must store an empty name.
    std::memset(name, 'Z', sizeof name);
    EXPECT_EQ(in.read_line(name, sizeof name), c.ok);
    // Filling the array is not a failure here, unlike with std::istream::getline, so the rest of a
    // long line can be read without clearing anything.
    EXPECT_EQ(in.failed(), !c.ok);
    EXPECT_STREQ(name, c.want);
    EXPECT_EQ(rest_of(in), c.rest);
  }
}

TEST(number_reading, output_is_passed_on_before_each_read) {
  std::string screen;
  console::text_writer out(screen);
  // The reader works with the writer through this pointer, so the writer is declared first and
  // outlives it.
  text_reader in("5", &out);
  out << "prompt ";
  EXPECT_EQ(screen, "") << "buffered until a read";
  std::int16_t v = 0;
  // Only the side effect matters here: the read must pass the buffered prompt on to `screen`.
  in.read_int(v);
  EXPECT_EQ(screen, "prompt ");
}

}  // namespace
