/*
 * Copies one record out of the block cursor piece by piece, refilling it only once its bytes are
 * used up.
 */
#include "personreg/record_reader.hpp"

#include <cerrno>
#include <cstddef>

namespace personreg {

gathered_record gather_record(console::block_cursor& block, int fd, unsigned char* into) {
  std::size_t taken = 0;
  while (taken < record_size) {
    if (block.used_up()) {
      const auto got = block.refill(fd);
      if (got <= 0) {
        return {static_cast<std::uint32_t>(taken), got < 0 ? errno : 0};
      }
    }
    // With 20 bytes left in the block, this takes 20, then asks for 28 after the refill.
    taken += block.take_into(into + taken, record_size - taken);
  }
  return {record_size, 0};
}

}  // namespace personreg
