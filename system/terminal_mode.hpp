#pragma once
// The terminal of a key wait: its name, its open, and its mode.
//
// enter_key_wait_mode() saves the terminal's current mode (once per wait) and
// switches the terminal to the key-wait mode: non-canonical, echo off, one
// byte at a time (VMIN 1, VTIME 0), signal keys still active (ISIG on).
// Input typed before the switch is discarded, so a fresh key is awaited.
//
// restore_terminal_mode() puts the saved mode back at once; what was typed
// after the key stays for the next read. It is guarded: it does
// something only while the key-wait mode is on, so calling it twice, or from
// a signal handler after the program already restored, is harmless.
//
// resume_key_wait_mode() switches back to the key-wait mode after a restore,
// while the wait is still going on (a stopped program that was continued).
// Once leave_key_wait_mode() has ended the wait it does nothing.
//
// restore_terminal_mode() and resume_key_wait_mode() are async-signal-safe;
// they use only the call that sets the mode and state shared with signal
// handlers (posix/signal_shared.hpp), and keep errno. The state
// is one per process: one wait at a time, on the thread that handles the
// signals. The descriptor stays the caller's; it must stay open until
// leave_key_wait_mode() returns.

#include "system/error_text.hpp"

namespace system_floor {

// The terminal a key is read from (the process's controlling terminal), by
// the name a report gives it.
extern const char* const key_terminal_name;

// Opens that terminal for reading and writing, never as the controlling
// terminal of the process, closed on exec and above descriptor 2; an open
// that a signal interrupted is made again. The descriptor, or -1 with errno
// set.
int open_key_terminal();

// True when `error`, of open_key_terminal(), means that there is no
// terminal to wait on (none controls the process, the system has none, or
// it was hung up): no failure, only no wait.
bool means_no_terminal(error_code error) noexcept;

// True when `fd` is a terminal whose mode can be read: one a key wait can
// be made on.
bool has_terminal_mode(int fd) noexcept;

// Saves the mode of terminal `fd` and switches to the key-wait mode. False
// when `fd` is not a terminal or the mode cannot be set; the terminal is
// then left as it was.
bool enter_key_wait_mode(int fd) noexcept;

// Puts the saved mode back if the key-wait mode is on.
void restore_terminal_mode() noexcept;

// Switches to the key-wait mode again if a wait is in progress.
void resume_key_wait_mode() noexcept;

// Restores the saved mode and ends the wait.
void leave_key_wait_mode() noexcept;

}  // namespace system_floor
