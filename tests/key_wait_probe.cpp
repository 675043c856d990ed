// Writes "waiting", waits for a key press on the terminal, writes "done".
// The key wait tests run it on a pseudo-terminal and without one.

#include <cstddef>
#include <string_view>
#include <unistd.h>

#include "console/key_wait.hpp"

namespace {

void write_out(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int main() {
  write_out("waiting\n");
  console::wait_for_key_press();
  write_out("done\n");
  return 0;
}
