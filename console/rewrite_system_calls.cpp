// The entries of system_calls.hpp that only a rewrite of the data file
// makes: a new file, its sync, the rename over the name, the backup link.
// Apart, so that the register and the calculator do not link them.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/system_calls.hpp"

namespace console::system_calls {

int create_new_file(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CREAT | O_EXCL, mode);
}

int open_directory(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int sync_file(int fd) { return ::fsync(fd); }

int rename_file(const char* from, const char* to) { return ::rename(from, to); }

int link_file(const char* existing, const char* new_name) { return ::link(existing, new_name); }

int unlink_file(const char* path) { return ::unlink(path); }

int file_permissions(int fd, mode_t& mode) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return -1;
  }
  mode = status.st_mode & 07777;
  return 0;
}

int set_permissions(int fd, mode_t mode) { return ::fchmod(fd, mode); }

}  // namespace console::system_calls
