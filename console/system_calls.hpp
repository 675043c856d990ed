#pragma once
// The system calls that every run of both programs makes (reading standard
// input, writing standard output, asking whether a descriptor is a
// terminal, opening the terminal for a key wait), each made through the one
// C-library entry syscall().
//
// Hand-tuned for the cost of a run: the dynamic loader looks a C-library
// function up at its first call, about 900 instructions each. Through
// syscall() the four cost one lookup instead of four: about 2,700
// instructions less in every run, measured with bench/run-cost (a
// calculator run is about 166,000 instructions in all, 1.25 x /bin/true).
// Each behaves as the C-library function of the same name: -1 with errno
// set on failure.

#include <cstddef>
#include <sys/types.h>

namespace console::system_calls {

ssize_t read(int fd, void* bytes, std::size_t count);
ssize_t write(int fd, const void* bytes, std::size_t count);
// open(2) of a path relative to the working directory.
int open(const char* path, int flags);
// True when `fd` is a terminal, as isatty(3) tells.
bool is_terminal(int fd);

}  // namespace console::system_calls
