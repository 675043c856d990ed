#include "console/key_wait.hpp"

#include <cerrno>

#include "console/byte_arrival.hpp"
#include "console/out_of_memory.hpp"
#include "system/interrupted_retry.hpp"
#include "system/signal_guard.hpp"
#include "system/system_calls.hpp"
#include "system/terminal_mode.hpp"

namespace console {
namespace {

using system_floor::retry_interrupted;

// One byte; an interrupted read is retried, end of file or an error gives
// false.
bool read_byte(int fd, unsigned char& byte) {
  return retry_interrupted([&] { return system_floor::read(fd, &byte, 1); }) == 1;
}

// True when a byte arrives within a moment: the bytes of one keystroke come
// together, a person's next key does not.
bool byte_follows(int fd) { return byte_arrives_within(fd, 25); }

// One keystroke. Keys that send several bytes are taken whole: a character
// of several bytes (by its first byte's length mark), an escape sequence (an
// arrow or function key: ESC [ ... final byte, ESC O x, or ESC and one key).
// What is typed after the key stays for the next read. The end of file or
// an error ends the wait as a key would.
void read_one_key(int fd) {
  unsigned char byte = 0;
  if (!read_byte(fd, byte)) {
    return;
  }
  int continuation = 0;
  if ((byte & 0xE0u) == 0xC0u) {
    continuation = 1;
  } else if ((byte & 0xF0u) == 0xE0u) {
    continuation = 2;
  } else if ((byte & 0xF8u) == 0xF0u) {
    continuation = 3;
  }
  for (; continuation > 0 && byte_follows(fd); --continuation) {
    read_byte(fd, byte);
  }
  if (byte != 0x1Bu || !byte_follows(fd) || !read_byte(fd, byte)) {
    return;
  }
  if (byte == 'O' && byte_follows(fd)) {
    read_byte(fd, byte);
  } else if (byte == '[') {
    // Parameter and intermediate bytes, then one final byte; bounded, so that
    // a stream of bytes cannot hold the wait.
    for (int taken = 0; taken < 32 && byte_follows(fd) && read_byte(fd, byte); ++taken) {
      if (byte >= 0x40u && byte <= 0x7Eu) {
        break;
      }
    }
  }
}

void wait_on_terminal(int fd) {
  if (!system_floor::has_terminal_mode(fd)) {
    return;  // not a terminal
  }
  // The handlers go in before the switch and come out after the restore, so
  // no signal finds the terminal switched and unguarded.
  const system_floor::signal_guard guard;
  if (!guard.armed()) {
    // No terminal switched: nothing to put back.
    end_run_out_of_memory(system_floor::signal_guard::memory_needed());
  }
  if (system_floor::enter_key_wait_mode(fd)) {
    read_one_key(fd);
  }
  system_floor::leave_key_wait_mode();
}

}  // namespace

int wait_for_key_press() {
  const int fd = system_floor::open_key_terminal();
  if (fd < 0) {
    const int reason = errno;
    return system_floor::means_no_terminal(reason) ? 0 : reason;
  }
  wait_on_terminal(fd);
  system_floor::close(fd);
  return 0;
}

}  // namespace console
