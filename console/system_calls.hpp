#pragma once
// The system interface of both programs, in one list: their calls to the
// kernel for descriptors and files go through here. Outside it stay the key
// wait's signal handlers and terminal modes (key_wait.cpp, terminal_mode.cpp),
// the terminal's name (diagnostics.cpp) and the line of a failed allocation
// (runtime/). Each behaves as the C-library function it names: -1 with errno
// set on failure. A call that a signal interrupted is made again by its
// caller (interrupted_retry.hpp), not here.
//
// The calls that every run makes (reading standard input, writing standard
// output, asking whether a descriptor is a terminal, opening and closing a
// file, ignoring a signal) and the wait for the rest of a key go through the
// one C-library entry syscall() (system_calls.cpp). Hand-tuned for the cost
// of a run, which bench/run-cost measures: the dynamic loader looks a
// C-library function up at its first call, so through syscall() they cost
// one lookup instead of one each.
//
// The data file's other calls (seeking, the file's length, cutting it,
// locking it, the file-size limit) are thin wrappers over the C library
// (file_system_calls.cpp): their kernel entries and layouts differ from one
// architecture to another (64-bit offsets and the file status on 32-bit
// systems), which the C library takes care of. They are a file of their own
// so that a program that makes none of them does not link them.

#include <cstddef>
#include <ctime>
#include <sys/types.h>

struct rlimit;

namespace console::system_calls {

// ---- through syscall() ----

ssize_t read(int fd, void* bytes, std::size_t count);
ssize_t write(int fd, const void* bytes, std::size_t count);
// open(2) of an existing file, the path relative to the working directory
// (no mode is passed: not for O_CREAT).
int open(const char* path, int flags);
// close(2). The descriptor is gone whatever it gives, EINTR included: it is
// not made again.
int close(int fd);
// True when `fd` is a terminal, as isatty(3) tells.
bool is_terminal(int fd);
// Sets signal `sig` to be ignored; false when it cannot be.
bool ignore_signal(int sig);
// Waits at most `left` for input on `fd`: 1 when it came, 0 when the time
// ran out, -1 with errno set (EINTR when a signal came first). `left` is
// then what remained of the time (the kernel's ppoll, unlike the C
// library's, gives it back), so a wait can go on after a signal.
int poll_for_input(int fd, struct timespec& left);

// ---- over the C library ----

// lseek(2): the new position from the start, or -1.
off_t lseek(int fd, off_t offset, int whence);
// The length of the file open on `fd` (fstat(2)), or -1.
off_t file_size(int fd);
// ftruncate(2): cuts the file open on `fd` to `length` bytes.
int ftruncate(int fd, off_t length);
// A write lock over the whole file open on `fd`, however far it grows, held
// by the open file description (F_OFD_SETLKW): waits while another holds
// it; released by unlock_whole_file() or when the description closes.
int lock_whole_file(int fd);
int unlock_whole_file(int fd);
// getrlimit(2) of RLIMIT_FSIZE, the largest file the process may write.
int file_size_limit(struct rlimit& limit);

}  // namespace console::system_calls
