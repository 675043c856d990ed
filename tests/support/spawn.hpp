#pragma once
// Starting a program for a test, the one way all tests, fuzzers and
// benchmarks do it (pty_session.hpp starts it on a terminal of its own).
// The options and the result are the types of launch.hpp.
//
// The program always gets a session of its own, so it has no controlling
// terminal unless it is started on a pseudo-terminal. Its signals are as a
// login shell leaves them: every one at its default action and none blocked
// (SIGPIPE and SIGXFSZ included), except those a test names to be ignored on
// purpose. Its standard input is a fixed text, a pipe the test writes, a
// descriptor of the test's, or a pseudo-terminal; standard output and error
// are pipes the test reads (or the terminal). Resource limits, the working
// directory and an unprivileged user are set on request; after its time
// limit, a wait kills it.
//
// Everything the new process needs is made before it is started. The common
// case (no terminal, no limits, no other user, no signal ignored) is left to
// posix_spawn, which does not copy the test's address space; the others
// fork, and between fork and exec the new process makes system calls only
// and allocates nothing. Either way tests may start programs from several
// threads at once. A program that cannot be started (a wrong path, a
// directory it may not enter) makes spawn throw std::runtime_error with the
// reason.

#include "tests/support/launch.hpp"
#include "tests/support/process.hpp"
#include "tests/support/pseudo_terminal.hpp"

#include <string>

namespace test_support {

process spawn(const launch_options& options);

// Starts the program and runs it to its end (process::run_to_end): its input
// fed, standard output and error read until both end.
run_result run_program(const launch_options& options);

// Why a program started with as_nobody would not run as the user nobody, or
// an empty string when it would: only root may switch users, and root of an
// unprivileged user namespace (a package build in a sandbox) may not switch
// to a user the namespace does not map. A test that needs the other user
// skips itself with this reason. Found once, by a child process that tries.
const std::string& why_no_other_user();

}  // namespace test_support
