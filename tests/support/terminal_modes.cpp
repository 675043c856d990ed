/*
 * Compares, classifies and prints termios values the caller has already read; nothing here touches
 * a terminal.
 */
#include "tests/support/terminal_modes.hpp"

#include <cstring>

namespace test_support {

bool same_mode(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Both bits must be clear: with ICANON off but ECHO still on, the masked value is nonzero and the
// answer false.
bool in_key_wait_mode(const struct termios& mode) { return (mode.c_lflag & (ICANON | ECHO)) == 0; }

std::string describe_mode(const struct termios& mode) {
  const auto flag = [&](tcflag_t bit, const char* name) {
    return std::string(name) + ((mode.c_lflag & bit) != 0 ? " on" : " off");
  };
  // Control characters are of a character type; std::to_string makes a VMIN of 1 print as "1", not
  // a raw byte.
  return flag(ICANON, "ICANON") + ", " + flag(ECHO, "ECHO") + ", " + flag(ISIG, "ISIG") + ", VMIN " +
         std::to_string(mode.c_cc[VMIN]) + ", VTIME " + std::to_string(mode.c_cc[VTIME]) + ", iflag " +
         std::to_string(mode.c_iflag) + ", oflag " + std::to_string(mode.c_oflag) + ", cflag " +
         std::to_string(mode.c_cflag) + ", lflag " + std::to_string(mode.c_lflag);
}

}  // namespace test_support
