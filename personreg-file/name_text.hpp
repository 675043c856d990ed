#pragma once
// A name's bytes as text, and back: the one form in which personreg-file
// writes names in every format and reads them in every import.
//
// A name is bytes, as the terminal delivered them, in no declared encoding.
// Its text keeps every byte, and is valid UTF-8 whatever the bytes were:
//   - a sequence that is valid UTF-8 and prints (no control character) is
//     itself;
//   - a backslash is "\\";
//   - every other byte (a control character, DEL, a C1 control, a byte of
//     no valid UTF-8 sequence) is "\xHH", two lower-case hexadecimal digits.
// So "M\xfcller" is the byte 0xFC of a name typed in Latin-1, and the text
// of a name in UTF-8 is the name. Reading back takes "\\" and "\xHH" (either
// case) and refuses any other backslash.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "personreg/record_bytes.hpp"

namespace personreg_file {

// The bytes of the name in the record's name field at `field`, as the
// register shows it: up to the first zero byte, at most the longest name
// (record_bytes.hpp). Inline: a list asks it of every record.
inline std::size_t shown_name_length(const unsigned char* field) {
  constexpr std::size_t longest = personreg::record_layout::longest_name;
  const void* zero = std::memchr(field, 0, longest);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - field) : longest;
}

// The longest text of a name of `size` bytes: four characters per byte.
constexpr std::size_t longest_name_text(std::size_t size) { return 4 * size; }

// Writes the text of the `size` bytes at `name` to `text`, which has room
// for longest_name_text(size); gives its length. `columns`, when given,
// receives the number of characters of the text (UTF-8 sequences counted
// once), for aligning it.
std::size_t name_to_text(const unsigned char* name, std::size_t size, char* text, std::size_t* columns = nullptr);

// What a name's text holds that a format quotes or escapes: the bits of
// shown_name_text's `marks`.
inline constexpr unsigned text_has_comma = 1u << 4;
inline constexpr unsigned text_has_quote = 1u << 5;
inline constexpr unsigned text_has_backslash = 1u << 6;  // a backslash of its own or of an escape

// The text of a shown name, its characters and its marks.
struct shown_text {
  std::size_t size;
  std::size_t columns;
  unsigned marks;
};

// The text of the name the register shows from the record's name field at
// `field` (shown_name_length), as name_to_text writes it, into `text` with
// room for longest_name_text(name_size). A list asks it of every record: a
// name of printable ASCII, the common case, costs a table look-up a byte.
shown_text shown_name_text(const unsigned char* field, char* text);

// The bytes of the text `text`, into `name` with room for `room` bytes.
// Gives their number, or -1 when the text has a backslash that is neither
// "\\" nor "\xHH", or -2 when the bytes do not fit.
long text_to_name(std::string_view text, unsigned char* name, std::size_t room);

// The length of the valid UTF-8 sequence at `bytes` (at most `size` bytes
// long): 1 to 4, or 0 when none starts there (no overlong forms, no
// surrogates, nothing past U+10FFFF).
std::size_t utf8_sequence_length(const unsigned char* bytes, std::size_t size);

}  // namespace personreg_file
