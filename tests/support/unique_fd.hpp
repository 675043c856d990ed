#pragma once
// A file descriptor with one owner: closed when the owner goes, so that no
// descriptor leaks on a path that throws or returns early. Every descriptor
// the test support and the tests that start programs open is held by one.

#include <unistd.h>

#include <utility>

namespace test_support {

class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  ~unique_fd() { reset(); }
  unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
  unique_fd& operator=(unique_fd&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct pipe_ends {
  unique_fd read;
  unique_fd write;
};

// A pipe whose two ends are closed on exec; throws std::system_error when
// none can be made.
pipe_ends make_pipe();

// Makes reads and writes of the descriptor's open file description return
// at once instead of waiting.
void set_nonblocking(const unique_fd& fd);

// open(2) that throws std::system_error naming `path` when it fails. O_CLOEXEC
// is always added.
unique_fd open_file(const char* path, int flags, unsigned mode = 0);

}  // namespace test_support
