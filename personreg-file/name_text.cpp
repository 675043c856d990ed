#include "personreg-file/name_text.hpp"

#include "personreg-file/hex_digits.hpp"

namespace personreg_file {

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

bool is_control(const unsigned char* bytes, std::size_t length) {
  if (length == 1) {
    return bytes[0] < 0x20 || bytes[0] == 0x7F;
  }
  return length == 2 && bytes[0] == 0xC2 && bytes[1] < 0xA0;  // U+0080 to U+009F
}

}  // namespace

std::size_t name_to_text(const unsigned char* name, std::size_t size, char* text, std::size_t* columns) {
  std::size_t used = 0;
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < size) {
    // Printable ASCII, the common case, a byte at a time.
    const unsigned char plain = name[at];
    if (plain >= 0x20 && plain < 0x7F && plain != '\\') {
      text[used++] = static_cast<char>(plain);
      ++characters;
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence_length(name + at, size - at);
    if (length == 0 || is_control(name + at, length)) {
      // Escaped byte by byte: a C1 control's two bytes are two escapes.
      const std::size_t count = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < count; ++k) {
        const unsigned byte = name[at + k];
        text[used++] = '\\';
        text[used++] = 'x';
        text[used++] = hex_digits[byte >> 4];
        text[used++] = hex_digits[byte & 0xFu];
        characters += 4;
      }
      at += count;
      continue;
    }
    if (name[at] == '\\') {
      text[used++] = '\\';
      text[used++] = '\\';
      characters += 2;
    } else {
      for (std::size_t k = 0; k < length; ++k) {
        text[used++] = static_cast<char>(name[at + k]);
      }
      ++characters;
    }
    at += length;
  }
  if (columns != nullptr) {
    *columns = characters;
  }
  return used;
}

long text_to_name(std::string_view text, unsigned char* name, std::size_t room) {
  std::size_t used = 0;
  for (std::size_t at = 0; at < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte == '\\') {
      if (at + 1 < text.size() && text[at + 1] == '\\') {
        at += 2;
      } else if (at + 3 < text.size() && text[at + 1] == 'x' && hex_value(text[at + 2]) >= 0 &&
                 hex_value(text[at + 3]) >= 0) {
        byte = static_cast<unsigned char>(hex_value(text[at + 2]) * 16 + hex_value(text[at + 3]));
        at += 4;
      } else {
        return -1;
      }
    } else {
      ++at;
    }
    if (used == room) {
      return -2;
    }
    name[used++] = byte;
  }
  return static_cast<long>(used);
}

}  // namespace personreg_file
