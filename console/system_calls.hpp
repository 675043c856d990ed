#pragma once
// The system interface of both programs, in one list: their calls to the
// kernel for descriptors, files and the terminal's mode go through here.
// Outside it stay the key wait's signal handlers (key_wait.cpp), the
// terminal's name (diagnostics.cpp) and the line of a failed allocation
// (runtime/). Each behaves as the C-library function it names: -1 with errno
// set on failure. A call that a signal interrupted is made again by its
// caller (interrupted_retry.hpp), not here.
//
// Each entry begins with the hook of system_call_seam.hpp, which is nothing
// in the installed programs; in the test-only build it lets a test fail any
// call with the errno it chooses, and records the calls of a run.
//
// Every entry is the C library's function of the same name, or a thin
// wrapper over C-library functions: the C library knows each architecture's
// kernel entries, structure layouts and signal numbers (the size of a
// signal mask, the order of sigaction's fields, 64-bit offsets on 32-bit
// machines), so nothing here is written for one architecture. The calls
// every run makes (reading standard input, writing standard output, asking
// whether a descriptor is a terminal, opening and closing a file, ignoring a
// signal, the wait for the rest of a key) are in system_calls.cpp; the data
// file's others (seeking, the file's length, cutting it, locking it, the
// file-size limit) in file_system_calls.cpp, so that a program that makes
// none of them does not link them and its dynamic loader has none of them
// to look up (the cost of a run is measured by bench/run-cost).

#include <cstddef>
#include <ctime>
#include <sys/types.h>

struct rlimit;
struct termios;

namespace console::system_calls {

// ---- every run ----

ssize_t read(int fd, void* bytes, std::size_t count);
ssize_t write(int fd, const void* bytes, std::size_t count);
// open(2) of an existing file, the path relative to the working directory
// (no mode is passed: not for O_CREAT). It takes the lowest free descriptor:
// for the placeholders of closed standard descriptors alone.
int open(const char* path, int flags);
// The same open, landing above descriptor 2, for every file the programs
// open (the data file, the terminal): a file on 0, 1 or 2 would take the
// dialogue's text or the reports for its own. Where open(2) gives 0, 1 or 2
// (a closed standard descriptor that no placeholder holds) the file moves
// above them (fcntl F_DUPFD_CLOEXEC). -1 with errno set; EINTR is the
// caller's to retry.
int open_above_standard(const char* path, int flags);
// close(2). The descriptor is gone whatever it gives, EINTR included: it is
// not made again.
int close(int fd);
// True when `fd` is a terminal, as isatty(3) tells.
bool is_terminal(int fd);
// Sets signal `sig` to be ignored; false when it cannot be.
bool ignore_signal(int sig);
// Waits at most `left` for input on `fd`: 1 when it came, 0 when the time
// ran out, -1 with errno set (EINTR when a signal came first). `left` is
// then what remained of the time, by the monotonic clock, so a wait can go
// on after a signal.
int poll_for_input(int fd, struct timespec& left);
// Waits, with no time limit, until `fd` can be read (`for_output` false) or
// written (true), or is hung up or in error: for a descriptor that is
// non-blocking, whose read or write gave EAGAIN. 1, or -1 with errno set.
int wait_until_ready(int fd, bool for_output);
// Which of the descriptors 0, 1 and 2 are closed: bit k set for descriptor
// k (one ppoll(2) with no wait, which marks a closed descriptor POLLNVAL).
unsigned closed_standard_descriptors();

// ---- the terminal's mode ----

// tcgetattr(3) and tcsetattr(3). May be called from a signal handler.
int tcgetattr(int fd, struct termios& mode) noexcept;
int tcsetattr(int fd, int when, const struct termios& mode) noexcept;

// ---- the data file ----

// The identity of a file: its device and inode; `regular` when it is a
// regular file. Zeroes when it cannot be told.
struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool regular = false;
  bool operator==(const file_identity& other) const { return device == other.device && inode == other.inode; }
};
// fstat(2) of the file open on `fd`: 0, or -1 with errno set.
int identify_open_file(int fd, file_identity& identity);
// stat(2) of the file at `path`, links followed: 0, or -1 with errno set.
int identify_path(const char* path, file_identity& identity);
// Clears O_NONBLOCK on the open file of `fd` (fcntl F_GETFL, F_SETFL).
int make_blocking(int fd);
// True when the working directory is still there (a directory removed
// while a process was in it has no links left) and the process may make
// files in it (access(2) with W_OK).
bool working_directory_takes_files();
// Sleeps for `milliseconds` (nanosleep(2)); a signal may cut it short.
void pause_for(int milliseconds);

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
// The same lock without waiting: -1 with EAGAIN (or EACCES) when another
// holds a lock that conflicts.
int try_lock_whole_file(int fd);
int unlock_whole_file(int fd);
// getrlimit(2) of RLIMIT_FSIZE, the largest file the process may write.
int file_size_limit(struct rlimit& limit);

// ---- rewriting the data file (the companion program alone) ----
//
// In rewrite_system_calls.cpp, which the register and the calculator never
// link: a data file is made new, synced, renamed and linked only by
// personreg-file.

// open(2) with O_CREAT | O_EXCL and `flags`: a new file at `path` with the
// permission bits `mode` (less the umask), above descriptor 2 as
// open_above_standard places it, or -1 (EEXIST when the name is taken,
// a link there included).
int create_new_file(const char* path, int flags, mode_t mode);
// A directory open for syncing (O_RDONLY | O_DIRECTORY | O_CLOEXEC), above
// descriptor 2.
int open_directory(const char* path);
// fsync(2).
int sync_file(int fd);
// rename(2): `to` is replaced in one step, never missing.
int rename_file(const char* from, const char* to);
// link(2): a second name for the file at `existing`; EEXIST when taken.
int link_file(const char* existing, const char* new_name);
// unlink(2).
int unlink_file(const char* path);
// The permission bits and the owner of the file open on `fd` (fstat(2)).
int file_attributes(int fd, mode_t& mode, uid_t& owner, gid_t& group);
// fchmod(2): the permission bits exactly, whatever the umask.
int set_permissions(int fd, mode_t mode);
// fchown(2).
int set_owner(int fd, uid_t owner, gid_t group);
// True when `path` itself is a symbolic link (lstat(2)); false when it is
// not, or cannot be told.
bool is_symbolic_link(const char* path);

}  // namespace console::system_calls
