/* Loaded into a program under test with LD_PRELOAD: a close of a descriptor
   open for writing only on a file named inform.dat closes it, then fails
   with EIO, as a network file system or a quota reports at the close a
   write it had put off. Every other close is the C library's. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

int close(int fd) {
  char link[64];
  char target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  const int flags = fcntl(fd, F_GETFL);
  const long closed = syscall(SYS_close, fd);
  if (closed == 0 && length > 0 && flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) {
    target[length] = '\0';
    const char* name = strrchr(target, '/');
    if (name != NULL && strcmp(name, "/inform.dat") == 0) {
      errno = EIO;
      return -1;
    }
  }
  return (int)closed;
}
