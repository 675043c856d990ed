#pragma once
// The system interface of the three programs, in one list: their calls to
// the kernel for descriptors, files and signals go through here, and through
// the floor's two other headers for the terminal (terminal_mode.hpp, the
// mode of a key wait; signal_guard.hpp, the signals during one). Each entry
// behaves as the C-library function it names: -1 with errno set on failure
// (an error_code, whose text error_text() makes: error_text.hpp). A call
// that a signal interrupted is made again by its caller
// (interrupted_retry.hpp), not here.
//
// Everything that crosses this interface is the project's own: descriptors
// as int, a file's identity and position in fixed widths, open modes as a
// flag set of its own, a new file's access as a named choice, and the
// attributes a rewrite copies as an opaque value. No platform type or
// constant (off_t, ino_t, mode_t, uid_t, O_*, struct termios, struct
// rlimit) is seen above: the implementation is system/posix/, for POSIX and
// Linux; another platform's stands beside it and the layers above stay as
// they are.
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
// whether a descriptor is a terminal, opening and closing a file, the set-up
// of the standard descriptors, the wait for the rest of a key, the memory of
// the streams' blocks) are in
// posix/system_calls.cpp; the data file's others (seeking, the file's
// length, cutting it, locking it, the file-size limit) in
// posix/file_system_calls.cpp, and a rewrite's in
// posix/rewrite_system_calls.cpp, so that a program that makes none of them
// does not link them and its dynamic loader has none of them to look up
// (the cost of a run is measured by bench/run-cost).

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "system/error_text.hpp"

namespace system_floor {

// ---- the project's own types ----

// A byte count that a read or write gives: -1 on failure.
using byte_count = std::ptrdiff_t;
// A position in a file, or a file's length, in bytes: -1 on failure.
using file_position = std::int64_t;
// What file_size_limit() gives when no limit is set.
inline constexpr file_position unlimited_file_size = std::numeric_limits<file_position>::max();

// How a file is opened: one access (read, write or read_write) and any of
// the options, joined by |. A set of flags, not an enumeration: a joined
// mode is no value of its own name.
class open_mode {
 public:
  static const open_mode read;
  static const open_mode write;
  static const open_mode read_write;
  static const open_mode append;                   // every write at the end of the file
  static const open_mode non_blocking;             // an open or read that would wait fails instead
  static const open_mode no_controlling_terminal;  // a terminal opened does not become the controlling one
  static const open_mode close_on_exec;

  friend constexpr open_mode operator|(open_mode a, open_mode b) { return open_mode(a.bits_ | b.bits_); }
  // True when every flag of `flags` is in `mode`.
  friend constexpr bool has(open_mode mode, open_mode flags) { return (mode.bits_ & flags.bits_) == flags.bits_; }

 private:
  constexpr explicit open_mode(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_;
};
inline constexpr open_mode open_mode::read{1u << 0};
inline constexpr open_mode open_mode::write{1u << 1};
inline constexpr open_mode open_mode::read_write{(1u << 0) | (1u << 1)};
inline constexpr open_mode open_mode::append{1u << 2};
inline constexpr open_mode open_mode::non_blocking{1u << 3};
inline constexpr open_mode open_mode::no_controlling_terminal{1u << 4};
inline constexpr open_mode open_mode::close_on_exec{1u << 5};

// Who may use a new file: its owner alone, or everyone the umask lets.
enum class new_file_access { owner_only, as_umask_allows };

// Where a seek counts from.
enum class seek_from { start, current, end };

// The identity of a file: its device (or volume) and its index there;
// `regular` when it is a regular file. Zeroes when it cannot be told.
struct file_identity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool regular = false;
  bool operator==(const file_identity& other) const { return device == other.device && index == other.index; }
};

// The attributes of a file that a rewrite gives its new file: its
// permissions and its owner. Only read_attributes() makes one and only
// set_owner() and set_permissions() read it.
class file_attributes {
 public:
  file_attributes() = default;

 private:
  friend int read_attributes(int fd, file_attributes& attributes);
  friend int set_owner(int fd, const file_attributes& attributes);
  friend int set_permissions(int fd, const file_attributes& attributes);
  std::uint32_t permissions_ = 0;
  std::uint32_t owner_ = 0;
  std::uint32_t group_ = 0;
};

// The names in a folder, read one by one: made by open_folder(), read by
// read_folder(), closed when it goes. Only those entries see its stream.
class folder_listing {
 public:
  folder_listing() = default;
  ~folder_listing();
  folder_listing(const folder_listing&) = delete;
  folder_listing& operator=(const folder_listing&) = delete;

 private:
  friend int open_folder(const char* path, folder_listing& listing);
  friend const char* read_folder(folder_listing& listing);
  void* stream_ = nullptr;
};

// ---- every run ----

byte_count read(int fd, void* bytes, std::size_t count);
byte_count write(int fd, const void* bytes, std::size_t count);
// Before a program's first read or write: each standard descriptor it was
// started without (`1>&-`) is given a placeholder, so that no file it opens
// lands on it and takes the dialogue's text or the reports for its own; and
// SIGXFSZ is ignored, so that a write past a file-size limit (of the data
// file, or of standard output when it is a file) fails with EFBIG and is
// reported, instead of ending the program. Each placeholder fails as the
// closed descriptor would: on 0, /dev/null open for writing only, so that a
// read fails with EBADF (a read error, not an empty input); on 1 and 2,
// /dev/null open for reading only, so that a write fails with EBADF (a
// closed standard output stays a reported failure; a closed standard error
// stays silent).
void set_up_standard_descriptors();
// open(2) of an existing file, the path relative to the working directory,
// landing above descriptor 2, for every file the programs open (the data
// file, the terminal): a file on 0, 1 or 2 would take the dialogue's text
// or the reports for its own. Where open(2) gives 0, 1 or 2 (a closed
// standard descriptor that no placeholder holds) the file moves above them.
// -1 with errno set; EINTR is the caller's to retry.
int open_above_standard(const char* path, open_mode mode);
// close(2). The descriptor is gone whatever it gives, EINTR included: it is
// not made again.
int close(int fd);
// close(2) of a file written to, where EINTR is no failure: the descriptor
// is gone and every byte was written when the writes returned. 0, or -1
// with errno set for any other failure.
inline int close_with_interrupt_as_closed(int fd) { return close(fd) == 0 || errno == EINTR ? 0 : -1; }
// True when `fd` is a terminal, as isatty(3) tells.
bool is_terminal(int fd);
// True when `a` and `b` are both the one same terminal, by its name
// (ttyname_r(3)). Made without the seam's hook: a name that cannot be told
// only means the two are not taken for one terminal.
bool same_terminal(int a, int b);
// Waits at most `left_nanoseconds` for input on `fd`: 1 when it came, 0
// when the time ran out, -1 with errno set (EINTR when a signal came
// first). `left_nanoseconds` is then what remained of the time, by the
// monotonic clock, so a wait can go on after a signal.
int poll_for_input(int fd, std::int64_t& left_nanoseconds);
// `size` bytes of new memory from the system, zeroed, readable and
// writable, for as long as the process lives (an anonymous private mapping,
// mmap(2)): for the console's blocks, which are never given back to the
// system. nullptr with errno set (ENOMEM when the data-size limit, or the
// system, leaves no room for it).
void* map_memory(std::size_t size);
// Waits, with no time limit, until `fd` can be read (`for_output` false) or
// written (true), or is hung up or in error: for a descriptor that is
// non-blocking, whose read or write gave EAGAIN. 1, or -1 with errno set.
int wait_until_ready(int fd, bool for_output);

// ---- the process (posix/process_calls.cpp) ----

// The name the program was started by, without its folder.
const char* started_name() noexcept;
// Ends the process at once with `status` (_exit(2)): nothing is flushed and
// nothing registered runs. For the line of a failed allocation, which can
// allocate nothing more.
[[noreturn]] void end_process_now(int status) noexcept;

// ---- the data file ----

// The identity of the file open on `fd` (fstat(2)): 0, or -1 with errno set.
int identify_open_file(int fd, file_identity& identity);
// The identity of the file at `path`, links followed (stat(2)): 0, or -1
// with errno set.
int identify_path(const char* path, file_identity& identity);
// Makes the open file of `fd` blocking again (clears O_NONBLOCK).
int make_blocking(int fd);
// True when the working directory is still there (a directory removed
// while a process was in it has no links left) and the process may make
// files in it (access(2) with W_OK).
bool working_directory_takes_files();
// Sleeps for `milliseconds` (nanosleep(2)); a signal may cut it short.
void pause_for(int milliseconds);

// lseek(2): the new position from the start, or -1.
file_position seek(int fd, file_position offset, seek_from from);
// The length of the file open on `fd` (fstat(2)), or -1.
file_position file_size(int fd);
// ftruncate(2): cuts the file open on `fd` to `length` bytes.
int truncate_file(int fd, file_position length);
// A write lock over the whole file open on `fd`, however far it grows, held
// by the open file description (F_OFD_SETLKW): waits while another holds
// it; released by unlock_whole_file() or when the description closes.
int lock_whole_file(int fd);
// The same lock without waiting: -1 with EAGAIN (or EACCES) when another
// holds a lock that conflicts.
int try_lock_whole_file(int fd);
int unlock_whole_file(int fd);
// The largest file the process may write (getrlimit(2) of RLIMIT_FSIZE, the
// soft limit) into `limit`, unlimited_file_size when there is none: 0, or
// -1 with errno set.
int file_size_limit(file_position& limit);

// ---- rewriting the data file (the companion program alone) ----
//
// In posix/rewrite_system_calls.cpp, which the register and the calculator
// never link: a data file is made new, synced, renamed and linked only by
// personreg-file.

// A new file at `path`, open for writing and closed on exec, that was not
// there (O_CREAT | O_EXCL), with the access `access` (permission bits 0600,
// or 0666 less the umask), above descriptor 2 as open_above_standard places
// it, or -1 (EEXIST when the name is taken, a link there included).
int create_new_file(const char* path, new_file_access access);
// A directory open for syncing (read only, closed on exec), above
// descriptor 2.
int open_directory(const char* path);
// The longest name a file may have in the folder open on `fd`
// (fpathconf(3) of _PC_NAME_MAX): its length in bytes, or -1 (errno set on
// a failure, unchanged when the folder sets no limit).
std::int64_t longest_name_in_folder(int fd);
// fsync(2).
int sync_file(int fd);
// rename(2): `to` is replaced in one step, never missing.
int rename_file(const char* from, const char* to);
// link(2): a second name for the file at `existing`; EEXIST when taken.
int link_file(const char* existing, const char* new_name);
// unlink(2).
int unlink_file(const char* path);
// The permission bits and the owner of the file open on `fd` (fstat(2)).
int read_attributes(int fd, file_attributes& attributes);
// fchown(2) to the owner of `attributes`.
int set_owner(int fd, const file_attributes& attributes);
// fchmod(2) to the permission bits of `attributes`, exactly, whatever the
// umask.
int set_permissions(int fd, const file_attributes& attributes);
// True when `path` itself is a symbolic link (lstat(2)); false when it is
// not, or cannot be told.
bool is_symbolic_link(const char* path);
// The folder at `path` open for reading its names (open(2) above
// descriptor 2, then fdopendir(3)) into `listing`: 0, or -1 with errno set.
int open_folder(const char* path, folder_listing& listing);
// The next name of the folder (readdir(3)), "." and ".." included, valid
// until the next read; null at the end with errno 0, or on a failure with
// errno set.
const char* read_folder(folder_listing& listing);
// The names of the extended attributes of the file open on `fd`
// (flistxattr(2)), each ended by a zero, into `names`: their length in
// bytes, or with `size` 0 the room they need (nothing is written); -1 with
// errno set (ENOTSUP where the file system keeps none, ERANGE when they do
// not fit).
byte_count list_extended_attributes(int fd, char* names, std::size_t size);
// The value of the extended attribute `name` (fgetxattr(2)) into `value`:
// its length, or with `size` 0 the room it needs; -1 with errno set.
byte_count get_extended_attribute(int fd, const char* name, void* value, std::size_t size);
// Sets the extended attribute `name` to the `size` bytes of `value`
// (fsetxattr(2)), made or replaced.
int set_extended_attribute(int fd, const char* name, const void* value, std::size_t size);

}  // namespace system_floor
