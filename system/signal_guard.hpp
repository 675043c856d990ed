#pragma once
// The signals during one key wait.
//
// While a signal_guard lives, every signal whose default action ends the
// program, and the stop from the terminal (SIGTSTP), first puts the
// terminal's mode back (terminal_mode.hpp) and then takes the effect it
// would have had without the wait: the program ends, stops, or runs its own
// earlier handler. After a stop and continue, or when that handler returns,
// the key-wait mode is switched on again and the wait goes on. A signal the
// program ignores stays ignored (the programs ignore SIGXFSZ, so that a
// write past a size limit fails instead). The previous dispositions are put
// back when the guard ends. One guard at a time, on the thread that handles
// the signals.
//
// The dispositions from before the wait are kept in memory from the system
// (map_memory), taken at the first guard. Where none can be had the guard
// is not armed: it installs no handler, and the terminal must not be
// switched.

#include <cstddef>

namespace system_floor {

class signal_guard {
 public:
  signal_guard();
  ~signal_guard();
  signal_guard(const signal_guard&) = delete;
  signal_guard& operator=(const signal_guard&) = delete;

  // False when the memory for the dispositions could not be had.
  bool armed() const { return armed_; }
  // The bytes the first guard takes from the system.
  static std::size_t memory_needed();

 private:
  bool armed_ = false;
};

}  // namespace system_floor
