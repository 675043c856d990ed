#pragma once
// A pseudo-terminal for a program a test starts on a real terminal.

#include <string>

#include "tests/support/unique_fd.hpp"

namespace test_support {

// A fresh pseudo-terminal, both sides held open (closed on exec). Keeping the
// slave side open lets a test read the terminal's mode after the program
// ended, and reading the master side never fails because the last slave
// descriptor closed.
class pseudo_terminal {
 public:
  pseudo_terminal();  // throws std::system_error
  int master() const { return master_.get(); }
  int slave() const { return slave_.get(); }

 private:
  unique_fd master_;
  unique_fd slave_;
};

// Why this machine gives a test no pseudo-terminal, or an empty string when
// it does: posix_openpt or the open of the other side failed with ENODEV,
// ENOENT or EACCES (no devpts mounted, as in a bare chroot or a build
// sandbox, or one the test may not use). Any other failure is left to
// pseudo_terminal's constructor to report. Found once.
const std::string& why_no_pseudo_terminal();

}  // namespace test_support

// The first line of a test that needs a pseudo-terminal (GoogleTest
// included): it skips with the reason where there is none.
#define SKIP_WITHOUT_PSEUDO_TERMINAL()                                                               \
  if (const std::string& why_no_pty = ::test_support::why_no_pseudo_terminal(); !why_no_pty.empty()) \
  GTEST_SKIP() << why_no_pty
