// The data file's entries of system_calls.hpp, for POSIX and Linux:
// seeking, the length of a file, cutting it, locking it, and the file-size
// limit. Apart from the
// entries every run makes, so that a program that uses none of these (the
// calculator) does not link them and its loader has none of them to look
// up.
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/system_call_seam.hpp"
#include "system/system_calls.hpp"

namespace system_floor {
namespace {

// Fixed widths from the C library's types: a device number and an inode
// number fit 64 bits on every system this implementation serves.
file_identity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          S_ISREG(status.st_mode)};
}

int whence_of(seek_from from) {
  switch (from) {
    case seek_from::start:
      return SEEK_SET;
    case seek_from::current:
      return SEEK_CUR;
    case seek_from::end:
      break;
  }
  return SEEK_END;
}

int set_whole_file_lock(int fd, int command, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end of the file, however far it grows
  return ::fcntl(fd, command, &whole);
}

}  // namespace

file_position seek(int fd, file_position offset, seek_from from) {
  SYSTEM_CALL_SEAM("lseek", fd, -1);
  return ::lseek(fd, static_cast<off_t>(offset), whence_of(from));
}

file_position file_size(int fd) {
  SYSTEM_CALL_SEAM("file_size", fd, -1);
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? status.st_size : -1;
}

int truncate_file(int fd, file_position length) {
  SYSTEM_CALL_SEAM("ftruncate", fd, -1);
  return ::ftruncate(fd, static_cast<off_t>(length));
}

int identify_open_file(int fd, file_identity& identity) {
  SYSTEM_CALL_SEAM("identify_open_file", fd, -1);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return -1;
  }
  identity = identity_of(status);
  return 0;
}

int identify_path(const char* path, file_identity& identity) {
  SYSTEM_CALL_SEAM_PATH("identify_path", path, -1);
  struct stat status {};
  if (::stat(path, &status) != 0) {
    return -1;
  }
  identity = identity_of(status);
  return 0;
}

int make_blocking(int fd) {
  SYSTEM_CALL_SEAM("make_blocking", fd, -1);
  const int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool working_directory_takes_files() {
  SYSTEM_CALL_SEAM_PATH("working_directory_takes_files", ".", false);
  struct stat status {};
  return ::stat(".", &status) == 0 && status.st_nlink > 0 && ::access(".", W_OK) == 0;
}

void pause_for(int milliseconds) {
  SYSTEM_CALL_SEAM("pause_for", -1, );
  struct timespec pause {};
  pause.tv_sec = milliseconds / 1000;
  pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
  ::nanosleep(&pause, nullptr);
}

int try_lock_whole_file(int fd) {
  SYSTEM_CALL_SEAM("try_lock_whole_file", fd, -1);
  return set_whole_file_lock(fd, F_OFD_SETLK, F_WRLCK);
}

int lock_whole_file(int fd) {
  SYSTEM_CALL_SEAM("lock_whole_file", fd, -1);
  return set_whole_file_lock(fd, F_OFD_SETLKW, F_WRLCK);
}

int unlock_whole_file(int fd) {
  SYSTEM_CALL_SEAM("unlock_whole_file", fd, -1);
  return set_whole_file_lock(fd, F_OFD_SETLK, F_UNLCK);
}

int file_size_limit(file_position& limit) {
  SYSTEM_CALL_SEAM("file_size_limit", -1, -1);
  struct rlimit size_limit {};
  if (::getrlimit(RLIMIT_FSIZE, &size_limit) != 0) {
    return -1;
  }
  // A limit past the largest position is none that a position can reach.
  limit = size_limit.rlim_cur == RLIM_INFINITY || size_limit.rlim_cur > static_cast<rlim_t>(unlimited_file_size)
              ? unlimited_file_size
              : static_cast<file_position>(size_limit.rlim_cur);
  return 0;
}

}  // namespace system_floor
