#include "tests/support/pseudo_terminal.hpp"

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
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
  slave_ = open_file(name, O_RDWR | O_NOCTTY);
  set_nonblocking(master_);
}

}  // namespace test_support
