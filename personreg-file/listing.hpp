#pragma once
// `list`: every whole record with its number from 1, as aligned text, as
// CSV (RFC 4180: a header line, CRLF line ends, a field in double quotes
// when it holds a comma or a quote, a quote doubled), as JSON (an array of
// objects, one a line) or as JSON lines (the same objects, each a line
// ending in LF, and nothing else). A name is its bytes up to the first zero byte,
// at most 39, as the register shows it, written as name_text.hpp says. In
// JSON a record whose name field is more than the name and zeros (the
// remains of an earlier name, or no zero byte at all) has its 40 bytes as
// "name_field", 80 hexadecimal digits, so that an import gives back its
// bytes exactly. A torn tail is said on standard error; the status is then
// 1.

#include "personreg-file/command_line.hpp"
#include "personreg-file/report.hpp"

namespace personreg_file {

int list_records(const char* path, output_format format, run_streams& streams);

// True when the field holds only the shown name and zeros after it.
bool field_is_name_and_zeros(const unsigned char* field);

}  // namespace personreg_file
