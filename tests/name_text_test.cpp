// A name's text as personreg-file writes it in every format: the classes of
// names a register holds, each with the text it must give, and the fast
// form of the list (a table of byte classes, a scan four bytes a step) held
// byte for byte against the plain form it replaced, over every byte value
// in every position of the name field and over random names.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "personreg-file/name_text.hpp"

namespace {

using personreg_file::shown_name_text;
using personreg_file::text_has_backslash;
using personreg_file::text_has_comma;
using personreg_file::text_has_quote;

constexpr std::size_t field_size = personreg::record_layout::name_size;

// ---------------------------------------------------------------------------
// The plain form: one byte at a time, each sequence checked where it
// starts. It is the reference the fast form must match, written out here
// apart from the program's own check of a sequence, so that a fault in
// either shows as a difference.

std::size_t plain_sequence_length(const unsigned char* bytes, std::size_t size) {
  const unsigned lead = bytes[0];
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (size < length || bytes[1] < low || bytes[1] > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (bytes[k] < 0x80 || bytes[k] > 0xBF) {
      return 0;
    }
  }
  return length;
}

struct plain_text {
  std::string text;
  std::size_t columns = 0;
};

plain_text plain_name_text(const unsigned char* name, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  plain_text out;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = plain_sequence_length(name + at, size - at);
    const bool control = (length == 1 && (name[at] < 0x20 || name[at] == 0x7F)) ||
                         (length == 2 && name[at] == 0xC2 && name[at + 1] < 0xA0);
    if (length == 0 || control) {
      const std::size_t count = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < count; ++k) {
        out.text += "\\x";
        out.text += digits[name[at + k] >> 4];
        out.text += digits[name[at + k] & 0xFu];
        out.columns += 4;
      }
      at += count;
    } else if (name[at] == '\\') {
      out.text += "\\\\";
      out.columns += 2;
      at += 1;
    } else {
      out.text.append(reinterpret_cast<const char*>(name + at), length);
      out.columns += 1;
      at += length;
    }
  }
  return out;
}

// The shown name of a field, plainly: up to the first zero, at most 39.
plain_text plain_shown_text(const unsigned char* field) {
  std::size_t shown = 0;
  while (shown < personreg::record_layout::longest_name && field[shown] != 0) {
    ++shown;
  }
  return plain_name_text(field, shown);
}

unsigned marks_of(std::string_view text) {
  return (text.find(',') != std::string_view::npos ? text_has_comma : 0u) |
         (text.find('"') != std::string_view::npos ? text_has_quote : 0u) |
         (text.find('\\') != std::string_view::npos ? text_has_backslash : 0u);
}

// The fast form of a field against the plain one; an empty string when
// they agree, else what differs.
std::string difference(const unsigned char* field) {
  char text[personreg_file::longest_name_text(field_size)];
  const personreg_file::shown_text fast = shown_name_text(field, text);
  const plain_text plain = plain_shown_text(field);
  const std::string_view fast_text(text, fast.size);
  std::string found;
  if (fast_text != plain.text) {
    found += "text '" + std::string(fast_text) + "', the plain form '" + plain.text + "'; ";
  }
  if (fast.columns != plain.columns) {
    found += "columns " + std::to_string(fast.columns) + ", the plain form " + std::to_string(plain.columns) + "; ";
  }
  if (fast.marks != marks_of(plain.text)) {
    found += "marks " + std::to_string(fast.marks) + ", its text's " + std::to_string(marks_of(plain.text)) + "; ";
  }
  return found;
}

std::string hex_of(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t k = 0; k < size; ++k) {
    out += digits[bytes[k] >> 4];
    out += digits[bytes[k] & 0xFu];
    out += ' ';
  }
  return out;
}

// ---------------------------------------------------------------------------
// The classes of names

struct name_case {
  const char* why;
  std::string field;  // the name field's first bytes, zeros after them
  std::string text;
  std::size_t columns;
  unsigned marks;
};

TEST(name_text, each_class_of_name_gives_its_text_columns_and_marks) {
  const std::string thirty_nine(39, 'x');
  const name_case cases[] = {
      {"an empty name", "", "", 0, 0},
      {"printable ASCII is itself", "Smith John", "Smith John", 10, 0},
      {"a comma", "Smith, John", "Smith, John", 11, text_has_comma},
      {"a quote", "Jan \"Jo\" Kim", "Jan \"Jo\" Kim", 12, text_has_quote},
      {"a backslash is doubled", "a\\b", "a\\\\b", 4, text_has_backslash},
      {"UTF-8 letters are themselves, a column each", "M\xc3\xbcller \xe6\x9d\x8e", "M\xc3\xbcller \xe6\x9d\x8e", 8, 0},
      {"a four-byte sequence", "\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!", 2, 0},
      {"a no-break space prints", "a\xc2\xa0z", "a\xc2\xa0z", 3, 0},
      {"DEL is escaped", "a\x7f", "a\\x7f", 5, text_has_backslash},
      {"control bytes are escaped", "\t\x1b[", "\\x09\\x1b[", 9, text_has_backslash},
      {"a C1 control is escaped byte by byte", "\xc2\x9bz", "\\xc2\\x9bz", 9, text_has_backslash},
      {"a Latin-1 byte is escaped", "M\xfcller", "M\\xfcller", 9, text_has_backslash},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf", 8, text_has_backslash},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf", 12, text_has_backslash},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", 12, text_has_backslash},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", 16, text_has_backslash},
      {"a sequence cut by the name's end", "ab\xe2\x82", "ab\\xe2\\x82", 10, text_has_backslash},
      {"a sequence cut by the next letter", "\xe2\x82z", "\\xe2\\x82z", 9, text_has_backslash},
      {"a stray continuation byte", "a\x80", "a\\x80", 5, text_has_backslash},
      {"every mark at once", "\\,\"", "\\\\,\"", 4, text_has_backslash | text_has_comma | text_has_quote},
      {"a 39-byte name, its zero the 40th byte", thirty_nine, thirty_nine, 39, 0},
      {"a 40-byte field with no zero shows 39 bytes", std::string(40, 'y'), std::string(39, 'y'), 39, 0},
      {"a sequence cut by the 39th byte", std::string(38, 'z') + "\xc3\xbc", std::string(38, 'z') + "\\xc3", 42,
       text_has_backslash},
      {"what follows the zero is not shown", std::string("Bob\0belle", 9), "Bob", 3, 0},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.why);
    unsigned char field[field_size] = {};
    ASSERT_LE(c.field.size(), sizeof field);
    std::memcpy(field, c.field.data(), c.field.size());
    char text[personreg_file::longest_name_text(field_size)];
    const personreg_file::shown_text got = shown_name_text(field, text);
    EXPECT_EQ(std::string_view(text, got.size), c.text);
    EXPECT_EQ(got.columns, c.columns);
    EXPECT_EQ(got.marks, c.marks);
  }
}

// ---------------------------------------------------------------------------
// The fast form against the plain one

TEST(name_text, every_byte_value_in_every_position_gives_the_plain_forms_text) {
  // The byte at each position of a field of ASCII letters (the fast scan),
  // of UTF-8 letters (past the scan, where a sequence is checked), and of
  // zeros (past the name's end); and every pair of byte values where a
  // sequence may start, at the start, in the middle, at a step of the scan
  // and against the end of the name.
  const unsigned char backgrounds[][2] = {{'a', 'a'}, {0xc3, 0xa9}, {0, 0}};
  unsigned mismatches = 0;
  for (const auto& background : backgrounds) {
    for (std::size_t position = 0; position < field_size; ++position) {
      for (unsigned value = 0; value < 256 && mismatches < 10; ++value) {
        unsigned char field[field_size];
        for (std::size_t k = 0; k < field_size; ++k) {
          field[k] = background[k % 2];
        }
        field[position] = static_cast<unsigned char>(value);
        const std::string found = difference(field);
        if (!found.empty()) {
          ++mismatches;
          ADD_FAILURE() << "field " << hex_of(field, field_size) << ": " << found;
        }
      }
    }
  }
  for (const std::size_t position : {0u, 3u, 4u, 19u, 36u, 37u, 38u}) {
    for (unsigned first = 0; first < 256 && mismatches < 10; ++first) {
      for (unsigned second = 0; second < 256 && mismatches < 10; ++second) {
        unsigned char field[field_size];
        std::memset(field, 'a', sizeof field);
        field[position] = static_cast<unsigned char>(first);
        field[position + 1] = static_cast<unsigned char>(second);
        const std::string found = difference(field);
        if (!found.empty()) {
          ++mismatches;
          ADD_FAILURE() << "field " << hex_of(field, field_size) << ": " << found;
        }
      }
    }
  }
}

TEST(name_text, random_names_give_the_plain_forms_text) {
  // Bytes drawn most often from what makes a name leave the fast scan or
  // end it: leads and continuation bytes of UTF-8, the marked characters,
  // controls and the zero, among plain letters.
  const unsigned char pool[] = {'a',  'Z',  ' ',  ',',  '"',  '\\', 0x00, 0x09, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0,
                                0xbf, 0xc0, 0xc2, 0xc3, 0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  std::mt19937 numbers(20261221);
  unsigned mismatches = 0;
  for (int round = 0; round < 200000 && mismatches < 10; ++round) {
    unsigned char field[field_size];
    const std::size_t plain_until = numbers() % (field_size + 1);  // a plain start of varied length
    for (std::size_t k = 0; k < field_size; ++k) {
      field[k] = k < plain_until      ? static_cast<unsigned char>('a' + numbers() % 26)
                 : numbers() % 4 == 0 ? static_cast<unsigned char>(numbers() & 0xFFu)
                                      : pool[numbers() % sizeof pool];
    }
    const std::string found = difference(field);
    if (!found.empty()) {
      ++mismatches;
      ADD_FAILURE() << "field " << hex_of(field, field_size) << ": " << found;
    }
    // The same bytes as a name of its own length, zeros included, through
    // the general form.
    const std::size_t size = numbers() % (field_size + 1);
    char text[personreg_file::longest_name_text(field_size)];
    std::size_t columns = 0;
    const std::size_t used = personreg_file::name_to_text(field, size, text, &columns);
    const plain_text plain = plain_name_text(field, size);
    if (std::string_view(text, used) != plain.text || columns != plain.columns) {
      ++mismatches;
      ADD_FAILURE() << "name " << hex_of(field, size) << ": text '" << std::string_view(text, used)
                    << "', the plain form '" << plain.text << "'";
    }
  }
}

}  // namespace
