#pragma once
// A pseudo-terminal for a program a test starts on a real terminal.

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

}  // namespace test_support
