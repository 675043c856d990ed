#pragma once
// Terminal modes as the terminal tests compare them.

#include <string>
#include <termios.h>

namespace test_support {

// Every flag word and every control character alike (the speeds are not
// compared: no program here sets them).
bool same_mode(const struct termios& a, const struct termios& b);

// The mode of a key wait: neither canonical input nor echo.
bool in_key_wait_mode(const struct termios& mode);

// The mode in words, for a failure message.
std::string describe_mode(const struct termios& mode);

}  // namespace test_support
