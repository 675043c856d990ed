#pragma once
// `set N [--name NAME] [--age A] [--day D] [--month M] [--year Y]`: fields
// of one record changed in place, by the rewrite of rewrite.hpp (the same
// lock, backup and protocol as remove). The record keeps its position and
// every field it was not given.
//
// A new name fills the whole 40-byte name field: its bytes, then zeros.
// The register reads the name up to its first zero either way; the zeros
// leave no remains of the old name behind it, which list --format json and
// check would show as part of the field, and which a name mended for being
// wrong should not keep. A name or number the record cannot hold (a name
// of 40 bytes or more, a number outside 16 bits) refuses the command, as
// add refuses it.

#include "personreg-file/command_line.hpp"
#include "personreg-file/report.hpp"
#include "personreg/record_bytes.hpp"

namespace personreg_file {

// The fields given, at their places in `values`.
struct record_edit {
  personreg::record_bytes values{};
  bool given[record_field_count] = {};
};

// Changes the given fields of the 48 bytes at `record`.
void apply_edit(const record_edit& edit, unsigned char* record);

// The command: N is the one operand of `line`.
int set_record(const command_line& line, run_streams& streams);

}  // namespace personreg_file
