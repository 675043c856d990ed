#include "console/block_pool.hpp"

#include <cstdlib>

namespace console::block_pool {
namespace {

// Four: the most a program holds at once (see the header). Static storage
// that is never touched costs the run no memory, only its share of the
// data-size limit.
constexpr std::size_t static_blocks = 4;

alignas(16) unsigned char blocks[static_blocks][block_size];
bool in_use[static_blocks];

}  // namespace

unsigned char* take() noexcept {
  for (std::size_t k = 0; k < static_blocks; ++k) {
    if (!in_use[k]) {
      in_use[k] = true;
      return blocks[k];
    }
  }
  return static_cast<unsigned char*>(std::malloc(block_size));
}

void give_back(unsigned char* block) noexcept {
  for (std::size_t k = 0; k < static_blocks; ++k) {
    if (block == blocks[k]) {
      in_use[k] = false;
      return;
    }
  }
  std::free(block);
}

}  // namespace console::block_pool
