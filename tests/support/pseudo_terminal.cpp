/*
 * Opens both sides of a new pseudo-terminal for a test, and in a separate trial, whose result is
 * kept, finds out whether the machine offers one at all.
 */
#include "tests/support/pseudo_terminal.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>

namespace test_support {

pseudo_terminal::pseudo_terminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
    throw std::system_error(errno, std::generic_category(), "posix_openpt");
  }
  char name[128];
  if (::ptsname_r(master_.get(), name, sizeof name) != 0) {
    throw std::system_error(errno, std::generic_category(), "ptsname_r");
  }
  // O_NOCTTY matters when the test process leads a session without a terminal: this one would
  // become its controlling terminal, and TIOCSCTTY in the new process would fail.
  slave_ = open_file(name, O_RDWR | O_NOCTTY);
  // Only the master: spawn duplicates it for the test's reads and writes, while the slave, the
  // program's descriptors 0, 1 and 2, keeps blocking.
  set_nonblocking(master_);
}

const std::string& why_no_pseudo_terminal() {
  static const std::string why = [] {
    const auto unavailable = [](int error) { return error == ENODEV || error == ENOENT || error == EACCES; };
    const unique_fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master) {
      // Saved first, because building the message may change errno.
      const int error = errno;
      return unavailable(error) ? std::string("no pseudo-terminal here: posix_openpt: ") + std::strerror(error)
                                : std::string();
    }
    char name[128];
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0 ||
        ::ptsname_r(master.get(), name, sizeof name) != 0) {
      return std::string();
    }
    const unique_fd other_side(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!other_side) {
      const int error = errno;
      return unavailable(error) ? std::string("no pseudo-terminal here: open ") + name + ": " + std::strerror(error)
                                : std::string();
    }
    return std::string();
  }();
  return why;
}

}  // namespace test_support
