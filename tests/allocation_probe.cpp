// Allocates through the programs' operator new (runtime/allocation.cpp)
// more bytes than any machine has: with the plain form (argument "plain")
// or the nothrow form ("nothrow"), and writes what it got.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

int main(int argc, char** argv) {
  constexpr std::size_t too_many = std::size_t{1} << 62;
  if (argc > 1 && std::strcmp(argv[1], "nothrow") == 0) {
    void* const block = ::operator new(too_many, std::nothrow);
    std::puts(block == nullptr ? "null" : "a block");
    return 0;
  }
  void* const block = ::operator new(too_many);
  std::printf("a block at %p\n", block);  // not reached: the run ends in operator new
  return 0;
}
