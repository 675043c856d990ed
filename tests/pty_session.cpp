/*
 * Drives a program on a pseudo-terminal: types at it, collects what it prints and tells how it
 * ended. The constructor opens the terminal, types any early input and forks; the child takes the
 * slave end as its controlling terminal and runs the program directly or, in job mode, under a
 * small parent that plays the shell. The test keeps both ends open, the master for typing and
 * reading, the slave for asking the terminal's mode. Timed waits go through read_available, which
 * drains output into transcript_ so that the program does not stall. Once the child is reaped,
 * exit_ holds its report and no more signals are sent.
 */
#include "tests/pty_session.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

namespace pty_test {
namespace {

using steady = std::chrono::steady_clock;

// How long wait_for and poll_exit let pass, at most, before they look again.
constexpr milliseconds poll_step{5};

// Reads errno, so it has to come straight after the call that failed.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// With 3200 ms left and a cap of 50 this gives 50, with 3 ms left it gives 3. Less than a whole
// millisecond rounds down to 0, which callers take as the deadline.
int remaining_ms(steady::time_point deadline, milliseconds cap) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady::now());
  if (left.count() <= 0) {
    return 0;
  }
  return static_cast<int>(std::min(left, cap).count());
}

// The state a program finds when started from a plain shell.
void reset_signals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    ::sigaction(sig, &dfl, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // A program ended by a signal such as SIGABRT then writes no core file.
  const struct rlimit no_core = {0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
}

// execv does not search PATH, so the first argument must be a path to the program.
[[noreturn]] void exec_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Runs in the session leader: starts the program in a process group of its
// own, makes that the terminal's foreground group, reports the program's pid
// on `report_fd`, and ends the way the program ended.
[[noreturn]] void run_as_job(const std::vector<std::string>& args, int report_fd) {
  const pid_t program = ::fork();
  if (program < 0) {
    ::_exit(126);
  }
  if (program == 0) {
    ::close(report_fd);
    ::setpgid(0, 0);
    // A background group that sets the foreground group gets SIGTTOU.
    sigset_t ttou;
    ::sigemptyset(&ttou);
    ::sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    exec_program(args);
  }
  ::setpgid(program, program);  // whichever of the two comes first
  ssize_t written = 0;
  // Sent after setpgid, so the process group already exists when the constructor learns the pid.
  do {
    written = ::write(report_fd, &program, sizeof program);
  } while (written < 0 && errno == EINTR);
  ::close(report_fd);
  int status = 0;
  // Without WUNTRACED a stopped program does not end this wait; only its real end does.
  while (::waitpid(program, &status, 0) < 0) {
    if (errno != EINTR) {
      ::_exit(126);
    }
  }
  if (WIFSIGNALED(status)) {
    // Dying of the same signal lets the test's waitpid see what a directly started program would
    // show. The exit below is reached only if the raise did not end the process: SIGTERM, 15,
    // would give 143.
    const int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

exit_report report_of(int status) {
  exit_report report;
  if (WIFEXITED(status)) {
    report.exited = true;
    report.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    report.signal = WTERMSIG(status);
  }
  return report;
}

}  // namespace

// A program killed at its deadline reads "timed out, killed; signal 9 (Killed)".
std::string exit_report::describe() const {
  std::string text;
  if (timed_out) {
    text = "timed out, killed; ";
  }
  if (exited) {
    return text + "exit status " + std::to_string(code);
  }
  if (signal != 0) {
    return text + "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  }
  return text + "no status";
}

pty_session::pty_session(const launch_options& options) {
  if (options.argv.empty()) {
    throw std::invalid_argument("pty_session: no program");
  }
  if (::openpty(&master_fd_, &slave_fd_, nullptr, nullptr, nullptr) != 0) {
    fail("openpty");
  }
  ::fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_fd_, F_SETFL, ::fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  // Taken before the fork, so it is the mode before the program could change anything.
  if (::tcgetattr(slave_fd_, &initial_mode_) != 0) {
    fail("tcgetattr");
  }
  // Typed before the fork, so the program finds these bytes waiting when it starts.
  if (!options.type_ahead.empty()) {
    write(options.type_ahead);
    // The terminal takes typed bytes into its input a little later; once
    // they are echoed they are there. Each byte echoes as one byte or more.
    wait_for([&] { return transcript_.size() >= options.type_ahead.size(); }, milliseconds{2000});
  }
  int report[2] = {-1, -1};
  if (options.as_job && ::pipe2(report, O_CLOEXEC) != 0) {
    fail("pipe2");
  }

  child_pid_ = ::fork();
  if (child_pid_ < 0) {
    fail("fork");
  }
  if (child_pid_ == 0) {
    ::close(master_fd_);
    if (report[0] >= 0) {
      ::close(report[0]);
    }
    // New session, the terminal as controlling terminal and as 0, 1 and 2.
    if (::login_tty(slave_fd_) != 0) {
      ::_exit(126);
    }
    reset_signals();
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
      ::_exit(126);
    }
    // Neither call returns, so the child never runs the code after this block.
    if (options.as_job) {
      run_as_job(options.argv, report[1]);
    }
    exec_program(options.argv);
  }

  // child_pid_ is the process to wait for, program_pid_ the one to signal. They differ only in job
  // mode.
  program_pid_ = child_pid_;
  if (options.as_job) {
    ::close(report[1]);
    struct pollfd p = {report[0], POLLIN, 0};
    pid_t program = -1;
    if (::poll(&p, 1, 5000) == 1 && ::read(report[0], &program, sizeof program) == sizeof program) {
      program_pid_ = program;
    }
    ::close(report[0]);
    if (program_pid_ == child_pid_) {
      kill_and_reap();
      throw std::runtime_error("pty_session: the job did not start");
    }
  }
}

pty_session::~pty_session() {
  if (!exit_) {
    kill_and_reap();
  }
  ::close(master_fd_);
  ::close(slave_fd_);
}

void pty_session::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      read_available(poll_step);  // the terminal's input is full: let it drain
    } else if (n < 0 && errno != EINTR) {
      fail("write to terminal");
    }
  }
}

void pty_session::read_available(milliseconds wait) {
  // Waits for the first bytes only, then takes all there is until the non-blocking read finds
  // nothing.
  struct pollfd p = {master_fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) {
    return;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_fd_, buffer, sizeof buffer);
    if (n > 0) {
      transcript_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // EAGAIN: nothing more for now
    }
  }
}

bool pty_session::read_until(std::string_view text, milliseconds timeout) {
  const auto deadline = steady::now() + timeout;
  for (;;) {
    // Each match is used up: in "ab> cd> " a first search for "> " matches at 2 and moves
    // search_from_ to 4, a second matches at 6. A timeout leaves search_from_ where it was. Text
    // already read is found even with a timeout of zero.
    const std::size_t found = transcript_.find(text, search_from_);
    if (found != std::string::npos) {
      search_from_ = found + text.size();
      return true;
    }
    const int left = remaining_ms(deadline, milliseconds{50});
    if (left == 0) {
      return false;
    }
    read_available(milliseconds{left});
  }
}

void pty_session::send_signal(int sig) const {
  // A reaped pid may belong to another process by now.
  if (!exit_) {
    ::kill(program_pid_, sig);
  }
}

struct termios pty_session::terminal_mode() const {
  struct termios mode {};
  if (::tcgetattr(slave_fd_, &mode) != 0) {
    fail("tcgetattr");
  }
  return mode;
}

bool pty_session::is_stopped() const {
  std::ifstream stat("/proc/" + std::to_string(program_pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // pid (command) state ...; the command may hold blanks and parentheses.
  const std::size_t close = line.rfind(')');
  // In "42 (a (b)) T 1" the last parenthesis closes the command, and the state letter stands two
  // places on. A process that is gone gives an empty line and so false.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

bool pty_session::wait_for(const std::function<bool()>& condition, milliseconds timeout) {
  const auto deadline = steady::now() + timeout;
  for (;;) {
    // Checked before the deadline, so a condition that already holds succeeds even with a timeout
    // of zero.
    if (condition()) {
      return true;
    }
    const int left = remaining_ms(deadline, poll_step);
    if (left == 0) {
      return false;
    }
    read_available(milliseconds{left});
  }
}

bool pty_session::poll_exit(milliseconds timeout) {
  const auto deadline = steady::now() + timeout;
  for (;;) {
    int status = 0;
    // WNOHANG returns at once, which leaves the loop free to drain output while the program
    // finishes.
    const pid_t done = ::waitpid(child_pid_, &status, WNOHANG);
    if (done == child_pid_) {
      exit_ = report_of(status);
      read_available(poll_step);  // the last output may still be on its way
      return true;
    }
    // There is no child left to wait for. The empty report still sets exit_, so nobody waits
    // again.
    if (done < 0 && errno != EINTR) {
      exit_ = exit_report{};
      return true;
    }
    const int left = remaining_ms(deadline, poll_step);
    if (left == 0) {
      return false;
    }
    read_available(milliseconds{left});
  }
}

exit_report pty_session::kill_and_reap() {
  // In job mode the stand-in shell follows the program; it is killed itself
  // only if it does not.
  ::kill(program_pid_, SIGKILL);
  if (!poll_exit(milliseconds{2000})) {
    ::kill(child_pid_, SIGKILL);
    int status = 0;
    while (::waitpid(child_pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exit_ = report_of(status);
  }
  // Both ways through have set exit_ by now.
  exit_->timed_out = true;
  return *exit_;
}

exit_report pty_session::wait_for_exit(milliseconds timeout) {
  // A report already held is returned again, so repeated calls agree.
  if (exit_ || poll_exit(timeout)) {
    return *exit_;
  }
  return kill_and_reap();
}

exit_report pty_session::press_key_until_exit(std::string_view key, milliseconds timeout) {
  const auto deadline = steady::now() + timeout;
  // The key is typed again in each round, at most about 50 ms apart, so one that came before the
  // program was ready does no harm. poll_exit sets exit_, which ends the loop.
  while (!exit_) {
    const int left = remaining_ms(deadline, milliseconds{50});
    if (left == 0) {
      return kill_and_reap();
    }
    write(key);
    poll_exit(milliseconds{left});
  }
  return *exit_;
}

}  // namespace pty_test
