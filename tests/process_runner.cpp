/*
 * Runs a program to its end as a child process and returns what it wrote and how it ended, with a
 * few file helpers beside it. run_program makes three pipes, has start_program put their far ends
 * on the child's descriptors 0, 1 and 2, then feeds the input and collects both outputs in one
 * poll loop, so that neither side gets stuck on a full pipe. The loop ends when both outputs are
 * closed or the deadline passes; after that the child is reaped and its status sorted into exit
 * status or signal.
 */
#include "tests/process_runner.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {
namespace {

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Starts the program in a new session (no controlling terminal: a key wait
// returns at once), standard input, output and error on the given
// descriptors, in the working directory, every signal at its default and
// none blocked. posix_spawn, not fork, so that tests may run programs from
// several threads at once. A file-size limit needs a step between fork and
// exec, so that case alone forks; the child then only makes system calls.
pid_t start_program(const std::string& path, const run_options& options, int in_fd, int out_fd, int err_fd) {
  // The pointers borrow from path and options.arguments, which outlive the call; the cast is there
  // because the exec functions take char* without const.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : options.arguments) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  if (options.file_size_limit >= 0) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      ::signal(SIGPIPE, SIG_DFL);
      ::signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: the program itself must ignore it
      const rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
      // Soft and hard limit are equal, so an unprivileged program cannot raise its limit again.
      const struct rlimit r = {limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &r);
      ::dup2(in_fd, 0);
      ::dup2(out_fd, 1);
      ::dup2(err_fd, 2);
      // The directory changes before the exec, so a relative program path is looked up from the
      // new one. _exit keeps the child from running the test's exit handlers or flushing its
      // copied buffers.
      if (::chdir(options.working_directory.c_str()) != 0) {
        ::_exit(126);
      }
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    if (pid < 0) {
      throw std::runtime_error("fork failed");
    }
    return pid;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  ::posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  ::posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t none;
  // Ignored signals stay ignored across an exec, and run_program ignores SIGPIPE, so the defaults
  // must be asked for.
  sigset_t all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    throw std::runtime_error(std::string("posix_spawn failed: ") + std::strerror(spawned));
  }
  return pid;
}

}  // namespace

run_result run_program(const std::string& path, const std::string& input, const run_options& options) {
  // A program that ends before it has read all its input must not take the
  // test down with it.
  ::signal(SIGPIPE, SIG_IGN);
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps a program started from another thread from inheriting these ends: a stray
  // write end would hold back the end of file. The dup2 copies in the child do not carry the flag.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Once the child has its copies, ours of its ends must go, or reading the outputs would never
  // reach end of file.
  const pid_t pid = start_program(path, options, in_pipe[0], out_pipe[1], err_pipe[1]);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  set_nonblocking(in_pipe[1]);
  set_nonblocking(out_pipe[0]);
  set_nonblocking(err_pipe[0]);

  run_result result;
  std::size_t written = 0;
  // From here on -1 marks a closed descriptor. With no input the pipe is closed at once and the
  // program reads end of file.
  int in_fd = in_pipe[1];
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0];
  int err_fd = err_pipe[0];
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(options.time_limit_seconds * 1000));
  char chunk[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      // Output collected so far is kept, and the reaping below still runs.
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    struct pollfd fds[3];
    nfds_t count = 0;
    // Only open descriptors are packed into fds, so an entry is recognised by its descriptor and
    // not by its index.
    auto add = [&](int fd, short events) {
      if (fd >= 0) {
        fds[count].fd = fd;
        fds[count].events = events;
        fds[count].revents = 0;
        ++count;
      }
    };
    add(in_fd, POLLOUT);
    add(out_fd, POLLIN);
    add(err_fd, POLLIN);
    // With 35 ms left the poll waits 35 ms, with 5000 ms left only 100.
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    ::poll(fds, count, static_cast<int>(wait_ms > 100 ? 100 : wait_ms));
    for (nfds_t k = 0; k < count; ++k) {
      // Hang-up and error count too: the read or write that follows then reports the end.
      if (fds[k].revents == 0) {
        continue;
      }
      if (fds[k].fd == in_fd) {
        const ssize_t put = ::write(in_fd, input.data() + written, input.size() - written);
        if (put > 0) {
          written += static_cast<std::size_t>(put);
        }
        if (written == input.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      const ssize_t got = ::read(fds[k].fd, chunk, sizeof chunk);
      if (got > 0) {
        (fds[k].fd == out_fd ? result.out : result.err).append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        ::close(fds[k].fd);
        (fds[k].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

temporary_directory::temporary_directory() {
  // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds the
  // real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "console-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

temporary_directory::~temporary_directory() {
  // The error_code overload reports a failed removal without throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, just as an empty file does.
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace test_support
