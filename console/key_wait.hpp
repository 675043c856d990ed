#pragma once
// Waiting for one key press on the terminal itself.
//
// The key is read from the controlling terminal (/dev/tty), never from
// standard input, in non-canonical mode with echo off; keys typed before the
// wait began are discarded, so a fresh key press is awaited. One keystroke
// is taken: its byte, or all the bytes of a key that sends several (an arrow
// or function key, a character of several bytes); whatever is typed after
// it stays for the next read. The
// terminal's mode is restored after the key, and also when a signal arrives
// during the wait whose default action ends the program (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGXFSZ,
// SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, the real-time signals) or
// SIGTSTP: the mode is restored, then the signal takes its usual effect;
// after a stop and continue the wait goes on in the waiting mode. A signal
// the program ignores stays ignored; SIGSEGV, SIGBUS, SIGFPE and SIGILL are
// left alone. Without a controlling terminal it returns at once, reading
// and writing nothing.
//
// When /dev/tty cannot be opened for another reason (no descriptor left,
// EMFILE or ENFILE; no memory; no permission), the wait is not made and the
// reason is given back, for the caller to report. "No controlling
// terminal" (ENXIO, and its kin: ENOENT and ENODEV where there is no
// terminal device at all, EIO for a terminal hung up) is not a failure: it
// gives 0.

namespace console {

// 0, or the errno of the open of /dev/tty that failed for a reason other
// than having no terminal.
int wait_for_key_press();

}  // namespace console
