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

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/diagnostics.hpp"
#include "numeric/decimal_text.hpp"
#include "system/system_calls.hpp"

namespace {

void* allocate(std::size_t size) noexcept {
  // Every allocation, even of no bytes, is a distinct object.
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_end(std::size_t size) noexcept {
  void* const block = allocate(size);
  if (block == nullptr) {
    // "complexcalc: out of memory: 96 bytes could not be allocated, the run
    // ends here", put together on the stack and written at once: nothing
    // more can be allocated for it.
    static constexpr char before[] = ": out of memory: ";
    static constexpr char after[] = " bytes could not be allocated, the run ends here\n";
    char line[64 + sizeof before + numeric::wide_decimal_room + sizeof after];
    // The dialogue's name, as every report carries it; before a dialogue
    // began (nothing allocates then), the name the program was started by.
    const char* const program = console::diagnostics::program_name() != nullptr ? console::diagnostics::program_name()
                                                                                : system_floor::started_name();
    std::size_t used = std::strlen(program);
    used = used < 64 ? used : 64;
    std::copy_n(program, used, line);  // the line is written by its length
    std::memcpy(line + used, before, sizeof before - 1);
    used += sizeof before - 1;
    used = static_cast<std::size_t>(numeric::put_decimal(line + used, std::uint64_t{size}) - line);
    std::memcpy(line + used, after, sizeof after - 1);
    used += sizeof after - 1;
    // Not into a data file that standard error is (diagnostics.hpp).
    if (!console::diagnostics::errors_kept_off()) {
      [[maybe_unused]] const system_floor::byte_count written = system_floor::write(2, line, used);
    }
    system_floor::end_process_now(console::system_failure_status);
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
