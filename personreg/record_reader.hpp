#pragma once
// The records of the data file taken from a block cursor over it: the one
// way the register and personreg-file read records. A record the block
// holds whole, the common case, is taken where it lies; one that the end of
// a block cuts is gathered across the reads of the blocks after it.

#include <cstdint>

#include "console/block_cursor.hpp"
#include "personreg/record_bytes.hpp"

namespace personreg {

// The record at the cursor, taken, when the block holds it whole; else null,
// and nothing is taken. Short and inline: it is the path of every record.
inline const unsigned char* take_whole_record(console::block_cursor& block) {
  if (block.available() < record_size) {
    return nullptr;
  }
  const unsigned char* record = block.next();
  block.take(record_size);
  return record;
}

// What gathering a record came to.
struct gathered_record {
  std::uint32_t found = 0;  // the record's bytes found: record_size when whole
  int error = 0;            // the errno of a read that failed; 0 at the end of the file

  bool whole() const { return found == record_size; }
};

// Gathers the record that begins at the cursor into the record_size bytes at
// `into`, reading the next blocks from `fd` (block_cursor::refill) as the
// block is used up. The end of the file or a failed read stops it: the
// bytes found are then the first bytes of `into`, and the rest is as it was.
gathered_record gather_record(console::block_cursor& block, int fd, unsigned char* into);

}  // namespace personreg
