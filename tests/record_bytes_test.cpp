// The 48 bytes of a person in the data file: the same bytes on every
// machine, whatever its byte order, field by field.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "personreg/record_bytes.hpp"

namespace {

using personreg::person;

// A record as the register has always written it, byte by byte.
const unsigned char known_record[48] = {
    'A', 'n', 'n', ' ', 'L', 'e', 'e', 0,    'x', 'y', 'z',  0,    0,    0,    0,    0,     //
    0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    0,    0,    0,    0,    0,     //
    0,   0,   0,   0,   0,   0,   0,   0xFF, 30,  0,   0xFF, 0xFF, 0x0C, 0x80, 0xD0, 0x07,  //
};

TEST(record_bytes, a_known_record_decodes_field_by_field_and_encodes_back_to_its_bytes) {
  person p{};
  personreg::decode_record(known_record, p);
  EXPECT_STREQ(p.name, "Ann Lee");
  EXPECT_EQ(std::memcmp(p.name + 8, "xyz", 3), 0) << "the bytes after the zero byte are kept as they are";
  EXPECT_EQ(p.name[39], '\xFF');
  EXPECT_EQ(p.age, 30) << "low byte first";
  EXPECT_EQ(p.birgh[0], -1) << "two's complement";
  EXPECT_EQ(p.birgh[1], -32756) << "the top bit of the high byte is the sign";
  EXPECT_EQ(p.birgh[2], 2000);
  const personreg::record_bytes again = personreg::encode_record(p);
  EXPECT_EQ(std::memcmp(again.data(), known_record, 48), 0);
}

TEST(record_bytes, every_16_bit_value_goes_to_its_two_bytes_and_back) {
  for (int v = -32768; v <= 32767; ++v) {
    const auto value = static_cast<numeric::widths::int16>(v);
    unsigned char two[2];
    personreg::put_int16(two, value);
    const unsigned bits = static_cast<unsigned>(v) & 0xFFFFu;
    ASSERT_EQ(two[0], bits & 0xFFu) << v;
    ASSERT_EQ(two[1], bits >> 8) << v;
    ASSERT_EQ(personreg::get_int16(two), value) << v;
  }
}

}  // namespace
