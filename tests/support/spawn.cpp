#include "tests/support/spawn.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <tuple>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace test_support {
namespace {

using steady = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// The new process, between fork and exec: system calls only, on what the
// parent prepared.

// What the new process tells the parent on the report pipe: a step that
// failed with its errno, or (in job mode) the program's pid. Each message is
// one write of fewer than PIPE_BUF bytes, so messages never mix.
enum class step : int { session = 1, terminal, descriptors, limits, user, directory, job, exec, program_started };

struct child_message {
  step what;
  int value;
};

const char* name_of(step s) {
  switch (s) {
    case step::session:
      return "new session";
    case step::terminal:
      return "controlling terminal";
    case step::descriptors:
      return "standard input, output and error";
    case step::limits:
      return "resource limits";
    case step::user:
      return "user nobody";
    case step::directory:
      return "working directory";
    case step::job:
      return "the job's process";
    case step::exec:
      return "exec";
    case step::program_started:
      break;
  }
  return "start";
}

struct limit_setting {
  resource which;
  struct rlimit value;
};

// Everything the new process needs, made before fork.
struct child_plan {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int input_fd = -1;                  // becomes 0
  int output_fd = -1;                 // becomes 1
  int errors_fd = -1;                 // becomes 2
  bool controlling_terminal = false;  // input_fd is the terminal to make the controlling one
  bool as_job = false;
  sigset_t ignored{};
  const limit_setting* limits = nullptr;
  std::size_t limit_count = 0;
  bool change_user = false;
  uid_t uid = 0;
  gid_t gid = 0;
  const char* directory = nullptr;  // nullptr: stay
  int report_fd = -1;
};

void report(int fd, step what, int value) {
  const child_message message{what, value};
  ssize_t put = 0;
  do {
    put = ::write(fd, &message, sizeof message);
  } while (put < 0 && errno == EINTR);
}

[[noreturn]] void fail(const child_plan& plan, step what) {
  report(plan.report_fd, what, errno);
  ::_exit(127);
}

// `fd` becomes descriptor `target`, left open across exec.
bool place(int fd, int target) {
  if (fd == target) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0;
  }
  return ::dup2(fd, target) == target;
}

[[noreturn]] void exec_program(const child_plan& plan) {
  ::execve(plan.path, plan.argv, plan.envp);
  fail(plan, step::exec);
}

// The stand-in shell of job mode, leading the session: starts the program in
// a process group of its own, makes that the terminal's foreground group,
// reports the program's pid, and ends the way the program ended.
[[noreturn]] void run_as_job(const child_plan& plan) {
  const pid_t program = ::fork();
  if (program < 0) {
    fail(plan, step::job);
  }
  if (program == 0) {
    ::setpgid(0, 0);
    // A background group that sets the foreground group gets SIGTTOU.
    sigset_t ttou;
    ::sigemptyset(&ttou);
    ::sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    exec_program(plan);
  }
  ::setpgid(program, program);  // whichever of the two comes first
  report(plan.report_fd, step::program_started, program);
  // The stand-in never execs: it lets go of every descriptor but 0, 1 and 2
  // (the report pipe, and any a thread of the test opened meanwhile).
  ::close_range(3, ~0u, 0);
  int status = 0;
  while (::waitpid(program, &status, 0) < 0) {
    if (errno != EINTR) {
      ::_exit(126);
    }
  }
  if (WIFSIGNALED(status)) {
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

// Runs in the new process, which starts with every signal blocked.
[[noreturn]] void start_child(const child_plan& plan) {
  // Dispositions first, while nothing can be delivered: the test's handlers
  // and ignored signals stay behind.
  struct sigaction action {};
  ::sigemptyset(&action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    action.sa_handler = ::sigismember(&plan.ignored, sig) == 1 ? SIG_IGN : SIG_DFL;
    ::sigaction(sig, &action, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP and the C library's own
  }
  if (::setsid() < 0) {
    fail(plan, step::session);
  }
  if (plan.controlling_terminal && ::ioctl(plan.input_fd, TIOCSCTTY, 0) != 0) {
    fail(plan, step::terminal);
  }
  if (!place(plan.input_fd, STDIN_FILENO) || !place(plan.output_fd, STDOUT_FILENO) ||
      !place(plan.errors_fd, STDERR_FILENO)) {
    fail(plan, step::descriptors);
  }
  // Nothing else the test process holds open reaches the program.
  ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
  for (std::size_t k = 0; k < plan.limit_count; ++k) {
    if (::setrlimit(plan.limits[k].which, &plan.limits[k].value) != 0) {
      fail(plan, step::limits);
    }
  }
  if (plan.change_user && (::setgroups(0, nullptr) != 0 || ::setgid(plan.gid) != 0 || ::setuid(plan.uid) != 0)) {
    fail(plan, step::user);
  }
  // After the user change, so that the directory is entered with the rights
  // the program has.
  if (plan.directory != nullptr && ::chdir(plan.directory) != 0) {
    fail(plan, step::directory);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan.as_job) {
    run_as_job(plan);
  }
  exec_program(plan);
}

// ---------------------------------------------------------------------------
// The parent

unique_fd duplicate(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) {
    throw std::system_error(errno, std::generic_category(), "fcntl F_DUPFD_CLOEXEC");
  }
  return unique_fd(copy);
}

// The user nobody, or 65534 where the system has no such entry.
std::pair<uid_t, gid_t> nobody() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[1024];
  if (::getpwnam_r("nobody", &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return {found->pw_uid, found->pw_gid};
  }
  return {65534, 65534};
}

// A folder the user nobody can reach, for copies of the programs a test runs
// as that user: the build tree may lie under a folder only root may enter (a
// clone in /root, or in a mktemp -d folder). Made at the first such run, in
// the temporary folder, and removed with everything in it when the test's
// process ends.
class reachable_copies {
 public:
  reachable_copies() {
    std::string pattern = (std::filesystem::temp_directory_path() / "console-test-programs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      why_not_ = "cannot make a folder for copies of the programs: mkdtemp " + pattern + ": " + std::strerror(errno);
      return;
    }
    folder_ = pattern;
    if (::chmod(folder_.c_str(), 0755) != 0) {
      why_not_ = "chmod " + folder_ + ": " + std::strerror(errno);
    }
  }
  ~reachable_copies() {
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  reachable_copies(const reachable_copies&) = delete;
  reachable_copies& operator=(const reachable_copies&) = delete;

  const std::string& folder() const { return folder_; }
  // Why there is no such folder, or an empty string.
  const std::string& why_not() const { return why_not_; }

  // The path of a copy of program there, made at its first use.
  const std::string& copy_of(const std::string& program) {
    auto [it, made] = copies_.try_emplace(program);
    if (made) {
      const std::string copy =
          folder_ + "/" + std::to_string(copies_.size()) + "-" + std::filesystem::path(program).filename().string();
      std::filesystem::copy_file(program, copy);
      std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
      it->second = copy;
    }
    return it->second;
  }

 private:
  std::string folder_;
  std::string why_not_;
  std::map<std::string, std::string> copies_;
};

reachable_copies& copies_for_nobody() {
  static reachable_copies copies;
  return copies;
}

// The pids of a started program: the direct child, and the program (the same
// but in job mode). Throws std::runtime_error when it could not be started.
struct started_pids {
  pid_t child;
  pid_t program;
};

[[noreturn]] void cannot_start(const child_plan& plan, const std::string& why) {
  std::string what = std::string("cannot start ") + plan.path;
  if (plan.directory != nullptr) {
    what += std::string(" in ") + plan.directory;
  }
  throw std::runtime_error(what + ": " + why);
}

// posix_spawn does the common case itself (a new session, every signal at
// its default and none blocked, the three descriptors, the directory,
// nothing else open) without copying the test's address space, which counts
// when many threads start programs at once.
bool posix_spawn_can_start(const child_plan& plan) {
  return !plan.controlling_terminal && !plan.as_job && plan.limit_count == 0 && !plan.change_user &&
         ::sigisemptyset(&plan.ignored) == 1;
}

started_pids posix_spawn_program(const child_plan& plan) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, plan.input_fd, STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, plan.output_fd, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, plan.errors_fd, STDERR_FILENO);
  if (plan.directory != nullptr) {
    ::posix_spawn_file_actions_addchdir_np(&actions, plan.directory);
  }
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t none;
  ::sigemptyset(&none);
  // Every bit, not sigfillset: that leaves out the C library's two signals
  // of its own (32 and 33), which posix_spawn would then leave ignored in
  // the program.
  sigset_t all;
  std::memset(&all, 0xFF, sizeof all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, plan.path, &actions, &attributes, plan.argv, plan.envp);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    cannot_start(plan, std::strerror(error));
  }
  return {pid, pid};
}

// Everything else forks; the new process reports a failed step on a pipe
// that ends when the program has been executed.
started_pids fork_program(child_plan& plan) {
  pipe_ends report = make_pipe();
  plan.report_fd = report.write.get();
  // Every signal stays blocked in the new process until its dispositions
  // are reset: no handler of the test runs there.
  sigset_t all;
  sigset_t old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::fork();
  if (pid == 0) {
    start_child(plan);
  }
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    cannot_start(plan, std::string("fork: ") + std::strerror(fork_error));
  }
  report.write.reset();

  started_pids pids{pid, pid};
  std::optional<child_message> failure;
  child_message message{};
  for (;;) {
    const ssize_t got = ::read(report.read.get(), &message, sizeof message);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got != static_cast<ssize_t>(sizeof message)) {
      break;
    }
    if (message.what == step::program_started) {
      pids.program = message.value;
    } else if (!failure) {
      failure = message;
    }
  }
  if (failure) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    cannot_start(plan, std::string(name_of(failure->what)) + ": " + std::strerror(failure->value));
  }
  return pids;
}

}  // namespace

process spawn(const launch_options& options) {
  if (options.argv.empty()) {
    throw std::invalid_argument("spawn: no program");
  }
  process started;
  started.deadline_ = steady::now() + options.time_limit;
  child_plan plan;

  // Standard input, output and error: the child's ends are held here until
  // it has its copies.
  unique_fd child_input;
  unique_fd child_output;
  unique_fd child_errors;
  if (const auto* terminal = std::get_if<input_terminal>(&options.input)) {
    if (terminal->terminal == nullptr || options.output_descriptor >= 0) {
      throw std::invalid_argument("spawn: a terminal needs its pseudo_terminal, and takes standard output");
    }
    started.input_ = duplicate(terminal->terminal->master());
    started.output_fd_ = duplicate(terminal->terminal->master());
    plan.input_fd = plan.output_fd = plan.errors_fd = terminal->terminal->slave();
    plan.controlling_terminal = true;
    plan.as_job = terminal->as_job;
    if (!terminal->type_ahead.empty()) {
      started.write_input(terminal->type_ahead);
      // The terminal takes typed bytes into its input a little later; once
      // they are echoed they are there. Each byte echoes as one byte or more.
      const auto give_up = steady::now() + milliseconds{2000};
      while (started.output_.size() < terminal->type_ahead.size() && steady::now() < give_up) {
        started.pump(milliseconds{5});
      }
    }
  } else {
    if (const auto* descriptor = std::get_if<input_descriptor>(&options.input)) {
      plan.input_fd = descriptor->fd;
    } else {
      pipe_ends in = make_pipe();
      set_nonblocking(in.write);
      child_input = std::move(in.read);
      plan.input_fd = child_input.get();
      if (const auto* text = std::get_if<input_text>(&options.input)) {
        started.pending_input_ = text->text;
        started.close_input_when_written_ = true;
        if (!text->text.empty()) {
          started.input_ = std::move(in.write);
        }
      } else {
        started.input_ = std::move(in.write);
      }
    }
    if (options.output_descriptor >= 0) {
      plan.output_fd = options.output_descriptor;
    } else {
      pipe_ends out = make_pipe();
      set_nonblocking(out.read);  // the program's end blocks, as a pipe from a shell does
      child_output = std::move(out.write);
      started.output_fd_ = std::move(out.read);
      plan.output_fd = child_output.get();
    }
    if (options.errors_to_output) {
      plan.errors_fd = plan.output_fd;
    } else {
      pipe_ends err = make_pipe();
      set_nonblocking(err.read);
      child_errors = std::move(err.write);
      started.errors_fd_ = std::move(err.read);
      plan.errors_fd = child_errors.get();
    }
  }

  const bool as_nobody = options.as_nobody && ::geteuid() == 0;
  std::vector<char*> argv;
  for (const std::string& a : options.argv) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  if (as_nobody && !argv.empty() && options.argv.front().find('/') != std::string::npos &&
      copies_for_nobody().why_not().empty()) {
    argv.front() = const_cast<char*>(copies_for_nobody().copy_of(options.argv.front()).c_str());
  }
  argv.push_back(nullptr);
  plan.path = argv[0];
  plan.argv = argv.data();
  std::vector<char*> envp;
  if (!options.extra_environment.empty()) {
    for (char** e = environ; *e != nullptr; ++e) {
      envp.push_back(*e);
    }
    for (const std::string& e : options.extra_environment) {
      envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
  }
  plan.envp = envp.empty() ? environ : envp.data();

  ::sigemptyset(&plan.ignored);
  for (const int sig : options.ignored_signals) {
    ::sigaddset(&plan.ignored, sig);
  }
  std::vector<limit_setting> limits;
  for (const resource_limit& l : options.limits) {
    struct rlimit current {};
    ::getrlimit(l.which, &current);
    limits.push_back({l.which, {l.soft, l.hard.value_or(current.rlim_max)}});
  }
  plan.limits = limits.data();
  plan.limit_count = limits.size();
  if (as_nobody) {
    plan.change_user = true;
    std::tie(plan.uid, plan.gid) = nobody();
  }
  plan.directory = options.working_directory.empty() ? nullptr : options.working_directory.c_str();
  const auto [child, program] = posix_spawn_can_start(plan) ? posix_spawn_program(plan) : fork_program(plan);
  started.child_pid_ = child;
  started.program_pid_ = program;
  started.exit_watch_.reset(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  return started;
}

run_result run_program(const launch_options& options) { return spawn(options).run_to_end(); }

const std::string& why_no_other_user() {
  static const std::string why = [] {
    if (::geteuid() != 0) {
      return std::string("not root: programs run as the test's own unprivileged user");
    }
    // The programs run as nobody are copies in a folder nobody can reach.
    if (!copies_for_nobody().why_not().empty()) {
      return copies_for_nobody().why_not();
    }
    const std::string& folder = copies_for_nobody().folder();
    const auto [uid, gid] = nobody();
    const pid_t child = ::fork();
    if (child < 0) {
      return std::string("cannot fork to try a switch to the user nobody: ") + std::strerror(errno);
    }
    if (child == 0) {
      const bool switched = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
      ::_exit(!switched ? 1 : ::access(folder.c_str(), X_OK) != 0 ? 2 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      return std::string();
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
      return "the user nobody cannot reach a folder for copies of the programs: " + folder;
    }
    return std::string(
        "root here cannot switch to the user nobody (an unprivileged user namespace, as in a sandboxed package build)");
  }();
  return why;
}

}  // namespace test_support
