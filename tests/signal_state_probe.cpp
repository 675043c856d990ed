// Writes the signal state it started with, as the program itself sees it
// (in its own architecture's numbering, also under an emulator): the
// numbers of the signals ignored, then of those blocked.
//
//   ignored: 1 25
//   blocked:

#include <cstdio>
#include <signal.h>

int main() {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  std::printf("ignored:");
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) {
      std::printf(" %d", sig);
    }
  }
  std::printf("\nblocked:");
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&blocked, sig) == 1) {
      std::printf(" %d", sig);
    }
  }
  std::printf("\n");
  return 0;
}
