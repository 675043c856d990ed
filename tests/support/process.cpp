/*
 * Drives a started program from the test's side: feeds its input, collects its output, waits for
 * its end and kills it when its time is up. All traffic goes through poll_once, so output is
 * drained even while input is written or an exit is awaited. The end is recorded once, by reap, in
 * end_; the waiting methods and kill build on that, and result adds the text collected so far. The
 * deadline is tested between short waits, so these loops must not block for long.
 */
#include "tests/support/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace test_support {
namespace {

using steady = std::chrono::steady_clock;

// Longest single wait in write_input and wait_for_exit, which check the time limit between such
// waits.
constexpr milliseconds poll_step{5};

// Time left, never below zero: poll takes a negative timeout as waiting without end.
milliseconds until(steady::time_point when) {
  const auto left = std::chrono::duration_cast<milliseconds>(when - steady::now());
  return std::max(left, milliseconds{0});
}

// write(2) with SIGPIPE held back in this thread: a reader that has gone
// gives EPIPE, and the signal the write raised is taken back, unless one was
// pending before. The process's disposition of SIGPIPE is not touched.
ssize_t write_holding_sigpipe(int fd, const char* bytes, std::size_t size) {
  sigset_t pipe_only;
  ::sigemptyset(&pipe_only);
  ::sigaddset(&pipe_only, SIGPIPE);
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  sigset_t pending;
  ::sigpending(&pending);
  const bool was_pending = ::sigismember(&pending, SIGPIPE) == 1;
  ssize_t put = 0;
  do {
    put = ::write(fd, bytes, size);
  } while (put < 0 && errno == EINTR);
  const int write_error = errno;
  if (put < 0 && write_error == EPIPE && !was_pending) {
    const struct timespec no_wait {};
    while (::sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The signal calls above may change errno, and poll_once tells EAGAIN from a closed pipe by it.
  errno = write_error;
  return put;
}

}  // namespace

std::string run_result::describe() const {
  std::string text;
  if (timed_out) {
    text = "timed out, killed; ";
  }
  if (exit_status >= 0) {
    return text + "exit status " + std::to_string(exit_status);
  }
  if (signal != 0) {
    return text + "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  }
  return text + "no status";
}

bool sanitizer_report(std::string_view err) {
  return err.find("Sanitizer") != std::string_view::npos || err.find("runtime error") != std::string_view::npos;
}

// The source's pids become -1, so its destructor does not kill the program that now belongs to the
// new object.
process::process(process&& other) noexcept
    : child_pid_(std::exchange(other.child_pid_, -1)),
      program_pid_(std::exchange(other.program_pid_, -1)),
      exit_watch_(std::move(other.exit_watch_)),
      input_(std::move(other.input_)),
      output_fd_(std::move(other.output_fd_)),
      errors_fd_(std::move(other.errors_fd_)),
      pending_input_(std::move(other.pending_input_)),
      close_input_when_written_(other.close_input_when_written_),
      output_(std::move(other.output_)),
      errors_(std::move(other.errors_)),
      deadline_(other.deadline_),
      end_(std::move(other.end_)) {}

process::~process() {
  if (child_pid_ > 0 && !end_) {
    kill();
  }
}

bool process::past_time_limit() const { return steady::now() >= deadline_; }

// Reads until the descriptor has nothing more for now. EAGAIN leaves it open for a later poll; end
// of file or another error closes it, which is how run_to_end learns that the output is over.
void process::read_into(unique_fd& fd, std::string& into) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got > 0) {
      into.append(chunk, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      if (got == 0 || errno != EAGAIN) {
        fd.reset();  // the end, or a terminal whose other side is gone
      }
      return;
    }
  }
}

// One round of waiting and moving bytes. Closed descriptors are left out of the poll, and what[k]
// says which channel fds[k] is. Returns whether standard output or error is still open, even when
// nothing happened in this round.
bool process::poll_once(milliseconds wait, bool watch_exit) {
  enum class channel { input, output, errors, exit };
  struct pollfd fds[4];
  channel what[4];
  nfds_t count = 0;
  const auto add = [&](const unique_fd& fd, short events, channel c) {
    if (fd) {
      fds[count] = {fd.get(), events, 0};
      what[count] = c;
      ++count;
    }
  };
  // Polled only with bytes to write: a pipe with room is always ready for writing and would end
  // every wait at once.
  if (!pending_input_.empty()) {
    add(input_, POLLOUT, channel::input);
  }
  add(output_fd_, POLLIN, channel::output);
  add(errors_fd_, POLLIN, channel::errors);
  if (watch_exit && !end_) {
    add(exit_watch_, POLLIN, channel::exit);
  }
  if (::poll(fds, count, static_cast<int>(wait.count())) > 0) {
    for (nfds_t k = 0; k < count; ++k) {
      if (fds[k].revents == 0) {
        continue;
      }
      switch (what[k]) {
        case channel::input: {
          const ssize_t put = write_holding_sigpipe(input_.get(), pending_input_.data(), pending_input_.size());
          if (put > 0) {
            // A write may take only part: with 10 bytes pending and 4 taken, 6 stay for the next
            // round.
            pending_input_.erase(0, static_cast<std::size_t>(put));
            if (pending_input_.empty() && close_input_when_written_) {
              input_.reset();
            }
          } else if (put < 0 && errno != EAGAIN) {
            input_.reset();  // the program closed its input
          }
          break;
        }
        case channel::output:
          read_into(output_fd_, output_);
          break;
        case channel::errors:
          read_into(errors_fd_, errors_);
          break;
        case channel::exit:
          break;  // the caller reaps
      }
    }
  }
  return output_fd_ || errors_fd_;
}

bool process::pump(milliseconds wait) { return poll_once(wait, false); }

// Returns true once every byte has been written to the descriptor, which does not mean the program
// has read it. False means the input was closed, before or during the write, or the time limit
// passed; unwritten bytes then stay pending.
bool process::write_input(std::string_view bytes) {
  if (!input_) {
    return false;
  }
  pending_input_.append(bytes);
  while (input_ && !pending_input_.empty()) {
    if (past_time_limit()) {
      return false;
    }
    poll_once(poll_step, false);
  }
  return pending_input_.empty();
}

void process::close_input() {
  input_.reset();
  pending_input_.clear();
}

void process::close_output() { output_fd_.reset(); }

void process::send_signal(int sig) const {
  // Once the child is reaped its pid may be given to another process, so nothing is sent after the
  // end.
  if (!end_) {
    ::kill(program_pid_, sig);
  }
}

bool process::reap(bool block) {
  if (end_) {
    return true;
  }
  int status = 0;
  pid_t done = -1;
  do {
    done = ::waitpid(child_pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // With WNOHANG, 0 means the child is still running. A failed waitpid goes on and records an end
  // with neither exit status nor signal, so that callers do not wait forever.
  if (done == 0) {
    return false;
  }
  run_result report;
  if (done == child_pid_ && WIFEXITED(status)) {
    report.exit_status = WEXITSTATUS(status);
  } else if (done == child_pid_ && WIFSIGNALED(status)) {
    report.signal = WTERMSIG(status);
  }
  end_ = report;
  exit_watch_.reset();
  return true;
}

// Needs a recorded end: end_ is dereferenced unchecked.
run_result process::result() const {
  run_result r = *end_;
  r.out = output_;
  r.err = errors_;
  return r;
}

// Empty when the timeout runs out first, with the program left running; past the overall time
// limit it is killed instead. Reaping comes before both checks, so a program that has already
// ended is reported with its own status.
std::optional<run_result> process::wait_for_exit(milliseconds timeout) {
  if (end_) {
    return result();
  }
  const auto give_up = steady::now() + timeout;
  for (;;) {
    if (reap(false)) {
      // A single round, not a loop until closed: a process the program left behind may hold the
      // pipe open.
      if (output_fd_ || errors_fd_) {
        poll_once(poll_step, false);  // the last output may still be on its way
      }
      return result();
    }
    if (past_time_limit()) {
      return kill();
    }
    if (steady::now() >= give_up) {
      return std::nullopt;
    }
    poll_once(std::min(poll_step, until(give_up)), true);
  }
}

run_result process::wait_or_kill(milliseconds timeout) {
  if (std::optional<run_result> done = wait_for_exit(timeout)) {
    return *done;
  }
  return kill();
}

// Reads until both outputs are closed and only then waits for the exit, so a program with much to
// write is not stuck on a full pipe.
run_result process::run_to_end() {
  while (output_fd_ || errors_fd_) {
    if (past_time_limit()) {
      return kill();
    }
    // Waits at most 100 ms, or less near the deadline: with 30 ms left, 30 ms.
    pump(std::min(milliseconds{100}, until(deadline_)));
  }
  close_input();
  return wait_or_kill(until(deadline_));
}

run_result process::kill() {
  if (!end_) {
    // The program leads a process group (in job mode so does the stand-in
    // shell): whatever it started goes with it.
    ::kill(-program_pid_, SIGKILL);
    ::kill(program_pid_, SIGKILL);
    if (child_pid_ != program_pid_) {
      ::kill(-child_pid_, SIGKILL);
    }
    // Blocks until the child is gone and always sets end_, which the next line relies on. A
    // program that had ended before without being reaped keeps its own status, but is marked timed
    // out as well.
    reap(true);
    end_->timed_out = true;
  }
  return result();
}

}  // namespace test_support
