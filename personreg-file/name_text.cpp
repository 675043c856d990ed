#include "personreg-file/name_text.hpp"

#include "personreg-file/hex_digits.hpp"

namespace personreg_file {

// Needs a size of at least 1, since the lead byte is read before size is looked at.
std::size_t utf8_sequence_length(const unsigned char* bytes, std::size_t size) {
  const unsigned lead = bytes[0];
  std::size_t length = 0;
  unsigned low = 0x80;  // the range of the second byte, narrower after some leads
  unsigned high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // The size test comes first, so bytes[1] is read only when the whole sequence is there.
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

namespace {

// What each byte value asks of a name's text: its kind in the low bits, and
// the marks (name_text.hpp) of the text it gives.
constexpr unsigned kind_plain = 0;      // printable ASCII but the backslash: itself
constexpr unsigned kind_backslash = 1;  // "\\"
constexpr unsigned kind_escaped = 2;    // "\xHH": a control, DEL, the zero, a byte that starts no UTF-8
constexpr unsigned kind_lead = 3;       // may start a UTF-8 sequence of 2 to 4 bytes
constexpr unsigned kind_bits = 3;

struct byte_classes {
  unsigned char of[256];
};

constexpr byte_classes make_byte_classes() {
  byte_classes classes{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned value = kind_escaped;
    if (byte == '\\') {
      value = kind_backslash;
    } else if (byte >= 0x20 && byte < 0x7F) {
      value = kind_plain | (byte == ',' ? text_has_comma : 0u) | (byte == '"' ? text_has_quote : 0u);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
      value = kind_lead;
    }
    classes.of[byte] = static_cast<unsigned char>(value);
  }
  return classes;
}

constexpr byte_classes classes = make_byte_classes();

// The text being written: where it stands, its characters and its marks.
struct text_cursor {
  char* text;
  std::size_t used;
  std::size_t columns;
  unsigned marks;
};

// The text of name[at] to name[size - 1], after what `into` holds.
void continue_text(const unsigned char* name, std::size_t at, std::size_t size, text_cursor& into) {
  char* const text = into.text;
  std::size_t used = into.used;
  std::size_t columns = into.columns;
  unsigned marks = into.marks;
  while (at < size) {
    const unsigned byte = name[at];
    const unsigned value = classes.of[byte];
    switch (value & kind_bits) {
      case kind_plain: {
        // A run of printable ASCII, in a loop of its own.
        const std::size_t from = at;
        unsigned next = value;
        do {
          marks |= next;
          text[used++] = static_cast<char>(name[at]);
          ++at;
        } while (at < size && ((next = classes.of[name[at]]) & kind_bits) == kind_plain);
        columns += at - from;
        continue;
      }
      case kind_backslash:
        text[used++] = '\\';
        text[used++] = '\\';
        columns += 2;
        marks |= text_has_backslash;
        ++at;
        continue;
      case kind_lead: {
        // A valid sequence that prints is itself; a C1 control (U+0080 to
        // U+009F) is escaped byte by byte, as is a lead of no valid sequence.
        const std::size_t length = utf8_sequence_length(name + at, size - at);
        if (length != 0 && (byte != 0xC2 || name[at + 1] >= 0xA0)) {
          for (std::size_t k = 0; k < length; ++k) {
            text[used++] = static_cast<char>(name[at + k]);
          }
          ++columns;
          at += length;
          continue;
        }
        break;
      }
      default:
        break;
    }
    text[used++] = '\\';
    text[used++] = 'x';
    text[used++] = hex_digits[byte >> 4];
    text[used++] = hex_digits[byte & 0xFu];
    columns += 4;
    marks |= text_has_backslash;
    ++at;
  }
  into.used = used;
  into.columns = columns;
  into.marks = marks;
}

}  // namespace

std::size_t name_to_text(const unsigned char* name, std::size_t size, char* text, std::size_t* columns) {
  text_cursor into{text, 0, 0, 0};
  continue_text(name, 0, size, into);
  if (columns != nullptr) {
    *columns = into.columns;
  }
  return into.used;
}

shown_text shown_name_text(const unsigned char* field, char* text) {
  constexpr std::size_t longest = personreg::record_layout::longest_name;
  // The field's bytes as the text's first guess, and a zero after them that
  // ends the scan: the loops below then need no count. They stop at the
  // first byte that is not printable ASCII or is a backslash, four bytes a
  // step while all four are plain (kind_plain is no bit), then one a step.
  // A step of four reads the zero at `longest` at the latest.
  static_assert(kind_plain == 0 && longest % 4 == 3);
  std::memcpy(text, field, longest);
  text[longest] = 0;
  const auto class_at = [text](std::size_t k) -> unsigned { return classes.of[static_cast<unsigned char>(text[k])]; };
  std::size_t at = 0;
  unsigned marks = 0;
  for (unsigned four;
       ((four = class_at(at) | class_at(at + 1) | class_at(at + 2) | class_at(at + 3)) & kind_bits) == kind_plain;
       at += 4) {
    marks |= four;
  }
  for (unsigned value; ((value = class_at(at)) & kind_bits) == kind_plain; ++at) {
    marks |= value;
  }
  if (at == longest || field[at] == 0) {
    return {at, at, marks};
  }
  text_cursor into{text, at, at, marks};
  continue_text(field, at, shown_name_length(field), into);
  return {into.used, into.columns, into.marks};
}

long text_to_name(std::string_view text, unsigned char* name, std::size_t room) {
  std::size_t used = 0;
  for (std::size_t at = 0; at < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte == '\\') {
      if (at + 1 < text.size() && text[at + 1] == '\\') {
        // byte already holds the backslash that the pair stands for.
        at += 2;
      } else if (at + 3 < text.size() && text[at + 1] == 'x' && hex_value(text[at + 2]) >= 0 &&
                 hex_value(text[at + 3]) >= 0) {
        // For \xfc this is 15 * 16 + 12 = 252.
        byte = static_cast<unsigned char>(hex_value(text[at + 2]) * 16 + hex_value(text[at + 3]));
        at += 4;
      } else {
        return -1;
      }
    } else {
      ++at;
    }
    // Tested before the store, so a name of exactly room bytes fits; after -1 or -2 the bytes
    // decoded so far stay in name.
    if (used == room) {
      return -2;
    }
    name[used++] = byte;
  }
  return static_cast<long>(used);
}

}  // namespace personreg_file
