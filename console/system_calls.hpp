#pragma once
// The system calls that every run of both programs makes (reading standard
// input, writing standard output, asking whether a descriptor is a
// terminal, opening the terminal for a key wait, ignoring a signal), and the
// wait for the rest of a key, each made through the one C-library entry
// syscall().
//
// Hand-tuned for the cost of a run: the dynamic loader looks a C-library
// function up at its first call, about 900 instructions each. Through
// syscall() the four cost one lookup instead of four: about 2,700
// instructions less in every run, measured with bench/run-cost (a
// calculator run is about 166,000 instructions in all, 1.25 x /bin/true).
// Each behaves as the C-library function of the same name: -1 with errno
// set on failure.

#include <cstddef>
#include <ctime>
#include <sys/types.h>

namespace console::system_calls {

ssize_t read(int fd, void* bytes, std::size_t count);
ssize_t write(int fd, const void* bytes, std::size_t count);
// open(2) of a path relative to the working directory.
int open(const char* path, int flags);
// True when `fd` is a terminal, as isatty(3) tells.
bool is_terminal(int fd);
// Sets signal `sig` to be ignored; false when it cannot be.
bool ignore_signal(int sig);
// Waits at most `left` for input on `fd`: 1 when it came, 0 when the time
// ran out, -1 with errno set (EINTR when a signal came first). `left` is
// then what remained of the time (the kernel's ppoll, unlike the C
// library's, gives it back), so a wait can go on after a signal.
int poll_for_input(int fd, struct timespec& left);

}  // namespace console::system_calls
