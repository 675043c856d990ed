// The entries of system_calls.hpp that only a rewrite of the data file
// makes, for POSIX and Linux: a new file, its sync, the rename over the
// name, the backup link, the folder's names a backup's number is chosen
// from, and the extended attributes carried over. Apart, so that the
// register and the calculator do not link them.
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "system/posix/descriptor_floor.hpp"
#include "system/system_call_seam.hpp"
#include "system/system_calls.hpp"

namespace system_floor {

int create_new_file(const char* path, new_file_access access) {
  SYSTEM_CALL_SEAM_PATH("create_new_file", path, -1);
  const mode_t mode = access == new_file_access::owner_only ? 0600 : 0666;
  return move_above_standard(::open(path, O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL, mode));
}

int open_directory(const char* path) {
  SYSTEM_CALL_SEAM_PATH("open_directory", path, -1);
  return move_above_standard(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::int64_t longest_name_in_folder(int fd) {
  SYSTEM_CALL_SEAM("longest_name_in_folder", fd, -1);
  return ::fpathconf(fd, _PC_NAME_MAX);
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

// The permission bits, the owner and the group as they are, in the fixed
// widths of file_attributes: mode_t, uid_t and gid_t are 32 bits here.
static_assert(sizeof(mode_t) <= sizeof(std::uint32_t) && sizeof(uid_t) <= sizeof(std::uint32_t) &&
              sizeof(gid_t) <= sizeof(std::uint32_t));

int read_attributes(int fd, file_attributes& attributes) {
  SYSTEM_CALL_SEAM("file_attributes", fd, -1);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return -1;
  }
  attributes.permissions_ = static_cast<std::uint32_t>(status.st_mode & 07777);
  attributes.owner_ = static_cast<std::uint32_t>(status.st_uid);
  attributes.group_ = static_cast<std::uint32_t>(status.st_gid);
  return 0;
}

int set_owner(int fd, const file_attributes& attributes) {
  SYSTEM_CALL_SEAM("set_owner", fd, -1);
  return ::fchown(fd, static_cast<uid_t>(attributes.owner_), static_cast<gid_t>(attributes.group_));
}

int set_permissions(int fd, const file_attributes& attributes) {
  SYSTEM_CALL_SEAM("set_permissions", fd, -1);
  return ::fchmod(fd, static_cast<mode_t>(attributes.permissions_));
}

bool is_symbolic_link(const char* path) {
  SYSTEM_CALL_SEAM_PATH("is_symbolic_link", path, false);
  struct stat status {};
  return ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

folder_listing::~folder_listing() {
  if (stream_ != nullptr) {
    ::closedir(static_cast<DIR*>(stream_));
  }
}

int open_folder(const char* path, folder_listing& listing) {
  SYSTEM_CALL_SEAM_PATH("open_folder", path, -1);
  const int fd = move_above_standard(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0) {
    return -1;
  }
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
  }
  if (listing.stream_ != nullptr) {
    ::closedir(static_cast<DIR*>(listing.stream_));
  }
  listing.stream_ = stream;
  return 0;
}

const char* read_folder(folder_listing& listing) {
  SYSTEM_CALL_SEAM("read_folder", -1, nullptr);
  errno = 0;
  const dirent* entry = ::readdir(static_cast<DIR*>(listing.stream_));
  return entry == nullptr ? nullptr : entry->d_name;
}

byte_count list_extended_attributes(int fd, char* names, std::size_t size) {
  SYSTEM_CALL_SEAM("list_extended_attributes", fd, -1);
  return ::flistxattr(fd, names, size);
}

byte_count get_extended_attribute(int fd, const char* name, void* value, std::size_t size) {
  SYSTEM_CALL_SEAM("get_extended_attribute", fd, -1);
  return ::fgetxattr(fd, name, value, size);
}

int set_extended_attribute(int fd, const char* name, const void* value, std::size_t size) {
  SYSTEM_CALL_SEAM("set_extended_attribute", fd, -1);
  return ::fsetxattr(fd, name, value, size, 0);
}

}  // namespace system_floor
