// The entries of system_calls.hpp that only a rewrite of the data file
// makes: a new file, its sync, the rename over the name, the backup link.
// Apart, so that the register and the calculator do not link them.
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/descriptor_floor.hpp"
#include "console/system_call_seam.hpp"
#include "console/system_calls.hpp"

namespace console::system_calls {

int create_new_file(const char* path, int flags, mode_t mode) {
  SYSTEM_CALL_SEAM_PATH("create_new_file", path, -1);
  return move_above_standard(::open(path, flags | O_CREAT | O_EXCL, mode));
}

int open_directory(const char* path) {
  SYSTEM_CALL_SEAM_PATH("open_directory", path, -1);
  return move_above_standard(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int sync_file(int fd) {
  SYSTEM_CALL_SEAM("sync_file", fd, -1);
  return ::fsync(fd);
}

int rename_file(const char* from, const char* to) {
  SYSTEM_CALL_SEAM_PATH("rename_file", to, -1);
  return ::rename(from, to);
}

int link_file(const char* existing, const char* new_name) {
  SYSTEM_CALL_SEAM_PATH("link_file", new_name, -1);
  return ::link(existing, new_name);
}

int unlink_file(const char* path) {
  SYSTEM_CALL_SEAM_PATH("unlink_file", path, -1);
  return ::unlink(path);
}

int file_attributes(int fd, mode_t& mode, uid_t& owner, gid_t& group) {
  SYSTEM_CALL_SEAM("file_attributes", fd, -1);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return -1;
  }
  mode = status.st_mode & 07777;
  owner = status.st_uid;
  group = status.st_gid;
  return 0;
}

int set_permissions(int fd, mode_t mode) {
  SYSTEM_CALL_SEAM("set_permissions", fd, -1);
  return ::fchmod(fd, mode);
}

int set_owner(int fd, uid_t owner, gid_t group) {
  SYSTEM_CALL_SEAM("set_owner", fd, -1);
  return ::fchown(fd, owner, group);
}

bool is_symbolic_link(const char* path) {
  SYSTEM_CALL_SEAM_PATH("is_symbolic_link", path, false);
  struct stat status {};
  return ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace console::system_calls
