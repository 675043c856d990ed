// operator new and delete of the three programs, straight from the C library.
//
// The C++ runtime's own versions report a failure by throwing std::bad_alloc,
// and linking them links its whole exception machinery with them. The
// programs throw nothing and catch nothing, so here a failure of the plain
// forms ends the run with one line on standard error and exit status 2 (the
// status of a failure of the system), never by a signal, and the nothrow
// forms give a null pointer as they must. The programs' code allocates with
// neither (the register takes its one allocation, the array of persons,
// from malloc); these are for the C++ library's code and for what is to
// come.

#include <cstdlib>
#include <new>

#include "console/out_of_memory.hpp"

namespace {

void* allocate(std::size_t size) noexcept {
  // Every allocation, even of no bytes, is a distinct object.
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_end(std::size_t size) noexcept {
  void* const block = allocate(size);
  if (block == nullptr) {
    console::end_run_out_of_memory(size);
  }
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_end(size); }
void* operator new[](std::size_t size) { return allocate_or_end(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
