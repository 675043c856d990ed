/*
 * Makes descriptors that are close-on-exec from creation, so a program another thread starts
 * meanwhile does not keep them past exec.
 */
#include "tests/support/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>

namespace test_support {

pipe_ends make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  return {unique_fd(ends[0]), unique_fd(ends[1])};
}

// F_SETFL replaces the status flags, so the current ones are read and kept.
void set_nonblocking(const unique_fd& fd) { ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK); }

unique_fd open_file(const char* path, int flags, unsigned mode) {
  int fd = -1;
  // Only an open interrupted by a signal is retried.
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), std::string("open ") + path);
  }
  return unique_fd(fd);
}

}  // namespace test_support
