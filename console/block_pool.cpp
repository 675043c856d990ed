#include "console/block_pool.hpp"

#include <cstring>

#include "console/out_of_memory.hpp"
#include "system/system_calls.hpp"

namespace console::block_pool {
namespace {

// The blocks given back, each holding the address of the next one in its
// first bytes: the list needs no memory of its own.
unsigned char* given_back = nullptr;

}  // namespace

unsigned char* take() noexcept {
  if (given_back != nullptr) {
    unsigned char* const block = given_back;
    std::memcpy(static_cast<void*>(&given_back), block, sizeof given_back);
    return block;
  }
  void* const memory = system_floor::map_memory(block_size);
  if (memory == nullptr) {
    end_run_out_of_memory(block_size);
  }
  return static_cast<unsigned char*>(memory);
}

void give_back(unsigned char* block) noexcept {
  if (block != nullptr) {
    std::memcpy(block, static_cast<const void*>(&given_back), sizeof given_back);
    given_back = block;
  }
}

}  // namespace console::block_pool
