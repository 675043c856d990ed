// The data file's entries of system_calls.hpp: seeking, the length of a
// file, cutting it, locking it, and the file-size limit. Apart from the
// entries every run makes, so that a program that uses none of these (the
// calculator) does not link them and its loader has none of them to look
// up.
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/system_call_seam.hpp"
#include "console/system_calls.hpp"

namespace console::system_calls {
namespace {

int set_whole_file_lock(int fd, int command, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end of the file, however far it grows
  return ::fcntl(fd, command, &whole);
}

}  // namespace

off_t lseek(int fd, off_t offset, int whence) {
  SYSTEM_CALL_SEAM("lseek", fd, -1);
  return ::lseek(fd, offset, whence);
}

off_t file_size(int fd) {
  SYSTEM_CALL_SEAM("file_size", fd, -1);
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? status.st_size : -1;
}

int ftruncate(int fd, off_t length) {
  SYSTEM_CALL_SEAM("ftruncate", fd, -1);
  return ::ftruncate(fd, length);
}

int identify_open_file(int fd, file_identity& identity) {
  SYSTEM_CALL_SEAM("identify_open_file", fd, -1);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return -1;
  }
  identity = {status.st_dev, status.st_ino, S_ISREG(status.st_mode)};
  return 0;
}

int identify_path(const char* path, file_identity& identity) {
  SYSTEM_CALL_SEAM_PATH("identify_path", path, -1);
  struct stat status {};
  if (::stat(path, &status) != 0) {
    return -1;
  }
  identity = {status.st_dev, status.st_ino, S_ISREG(status.st_mode)};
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

int file_size_limit(struct rlimit& limit) {
  SYSTEM_CALL_SEAM("file_size_limit", -1, -1);
  return ::getrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace console::system_calls
