// The signals of a key wait, for POSIX: sigaction(2) handlers that put the
// terminal's mode back before a signal takes its effect.
#include "system/signal_guard.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "system/system_calls.hpp"
#include "system/terminal_mode.hpp"

namespace system_floor {
namespace {

// The signals that would otherwise end or stop the program with the
// terminal still in the key-wait mode: every one whose default action ends
// the process and that a handler can catch, and the stop from the terminal.
// SIGSEGV, SIGBUS, SIGFPE and SIGILL are not among them: the program never
// raises them, and a handler could only hide its fault. The stops of a
// background job (SIGTTIN, SIGTTOU) keep their default: the kernel sends
// them before a background job's switch of the mode or its read is made,
// so they never find the terminal switched by it.
constexpr int named_signals[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP,   SIGALRM, SIGUSR1,
    SIGUSR2,   SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPOLL
    SIGPOLL,  // the same signal as SIGIO where both are named
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The real-time signals are guarded too: their default action ends the
// process as SIGUSR1's does, and any process may send them (kill -s RTMIN,
// sigqueue). The C library keeps the ones below SIGRTMIN for itself. Their
// cost is two sigaction calls each per wait, which is made only on a
// terminal, for a person's key.
//
// Indexed by signal number, filled before any handler is installed; the
// handlers only read them.
constexpr int signal_slots = NSIG;  // one above the highest signal number
// The actions from before the wait, 10 KiB: neither in static storage,
// which would make every program's image that much larger (a data-size
// limit that lets a plain C program start would then stop the programs in
// the loader), nor on the stack of a key wait. New memory from the system
// at the first wait, kept for the later ones.
struct saved_actions {
  std::array<struct sigaction, signal_slots> of;
};
saved_actions* saved = nullptr;
std::array<bool, signal_slots> guarded{};
struct sigaction guard_action {};

bool in_range(int sig) { return sig > 0 && sig < signal_slots; }

// Calls take(sig) once for each signal to guard; a number named twice
// (SIGIO and SIGPOLL) is taken once.
template <class Take>
void for_each_guarded_signal(Take take) {
  std::array<bool, signal_slots> seen{};
  const auto once = [&](int sig) {
    if (in_range(sig) && !seen[static_cast<std::size_t>(sig)]) {
      seen[static_cast<std::size_t>(sig)] = true;
      take(sig);
    }
  };
  for (const int sig : named_signals) {
    once(sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    once(sig);
  }
}

// Restores the terminal, then lets the signal take the effect it would have
// had without the wait: the disposition from before the wait is put back and
// the signal raised again, unblocked, from inside the handler. A default
// action that ends the program ends it here. A stop stops it here; once
// continued, raise() returns, and the handler puts itself back and switches
// the terminal to the key-wait mode again, so that the interrupted read goes
// on. An earlier handler of the program runs here and the wait goes on the
// same way when it returns.
void on_guarded_signal(int sig) {
  const int saved_errno = errno;
  restore_terminal_mode();
  if (in_range(sig) && guarded[static_cast<std::size_t>(sig)]) {
    sigset_t only_this;
    ::sigemptyset(&only_this);
    ::sigaddset(&only_this, sig);
    ::sigaction(sig, &saved->of[static_cast<std::size_t>(sig)], nullptr);
    ::sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
    static_cast<void>(::raise(sig));  // a handler has no one to tell that it failed
    ::sigprocmask(SIG_BLOCK, &only_this, nullptr);
    ::sigaction(sig, &guard_action, nullptr);
  }
  resume_key_wait_mode();
  errno = saved_errno;
}

}  // namespace

std::size_t signal_guard::memory_needed() { return sizeof(saved_actions); }

signal_guard::signal_guard() {
  if (saved == nullptr) {
    saved = static_cast<saved_actions*>(map_memory(sizeof(saved_actions)));
    if (saved == nullptr) {
      return;  // not armed: no handler is installed
    }
  }
  armed_ = true;
  guard_action = {};
  guard_action.sa_handler = on_guarded_signal;
  // No SA_RESTART: the read returns EINTR and is retried. While one of the
  // handlers runs the other guarded signals wait.
  ::sigemptyset(&guard_action.sa_mask);
  for_each_guarded_signal([](int sig) { ::sigaddset(&guard_action.sa_mask, sig); });
  for_each_guarded_signal([](int sig) {
    const auto k = static_cast<std::size_t>(sig);
    guarded[k] = false;
    struct sigaction& previous = saved->of[k];
    if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
      guarded[k] = ::sigaction(sig, &guard_action, nullptr) == 0;
    }
  });
}

signal_guard::~signal_guard() {
  for_each_guarded_signal([](int sig) {
    const auto k = static_cast<std::size_t>(sig);
    if (guarded[k]) {
      ::sigaction(sig, &saved->of[k], nullptr);
      guarded[k] = false;
    }
  });
}

}  // namespace system_floor
