// Allocates through the programs' operator new (runtime/allocation.cpp)
// more bytes than any process can hold, half its address space and one byte
// more (past PTRDIFF_MAX, which no allocator gives, whatever the width of
// addresses): with the plain form (argument "plain") or the nothrow form
// ("nothrow"), and writes what it got.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

int main(int argc, char** argv) {
  // Read at run time: the compiler would refuse the size it can see.
  const volatile std::size_t asked = std::numeric_limits<std::size_t>::max() / 2 + 1;
  const std::size_t too_many = asked;
  if (argc > 1 && std::strcmp(argv[1], "nothrow") == 0) {
    void* const block = ::operator new(too_many, std::nothrow);
    std::puts(block == nullptr ? "null" : "a block");
    return 0;
  }
  void* const block = ::operator new(too_many);
  std::printf("a block at %p\n", block);  // not reached: the run ends in operator new
  return 0;
}
