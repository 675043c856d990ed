#pragma once
// Waiting for one key press on the terminal itself.
//
// The key is read from the controlling terminal (/dev/tty), never from
// standard input, in non-canonical mode with echo off; keys typed before the
// wait began are discarded, so a fresh key press is awaited. One keystroke
// is taken: its byte, or all the bytes of a key that sends several (an arrow
// or function key, a character of several bytes); whatever is typed after
// it stays for the next read. The
// terminal's mode is restored after the key, and also when SIGINT, SIGTERM,
// SIGHUP, SIGQUIT or SIGTSTP arrive during the wait (the mode is restored,
// then the signal takes its usual effect; after a stop and continue the wait
// goes on in the waiting mode). Without a controlling terminal it returns at
// once, reading and writing nothing.

namespace console {

void wait_for_key_press();

}  // namespace console
