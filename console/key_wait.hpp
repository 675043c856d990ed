#pragma once
// Waiting for one key press on the terminal itself.
//
// The key is read from the controlling terminal (/dev/tty), never from
// standard input, in non-canonical mode with echo off, one byte; keys typed
// before the wait began are discarded, so a fresh key press is awaited. The
// terminal's mode is restored after the key, and also when SIGINT, SIGTERM,
// SIGHUP, SIGQUIT or SIGTSTP arrive during the wait (the mode is restored,
// then the signal takes its usual effect; after a stop and continue the wait
// goes on in the waiting mode). Without a controlling terminal it returns at
// once, reading and writing nothing.

namespace console {

void wait_for_key_press();

}  // namespace console
