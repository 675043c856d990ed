#pragma once
// console/ holds the logic of the programs' two console services, the text
// streams over standard input and output, the block pool they read and
// write through, and the reports on standard error; whatever it asks of the
// system goes through system/, the floor.
//
// The two console services of the programs: clearing the screen and waiting
// for a key. The dialogues receive them as an interface, so that they run the
// same on a terminal, in a test, or in a fuzzing harness.

namespace console {

class report;

class console_services {
 public:
  virtual ~console_services() = default;
  // Erases the text window and puts the cursor at its top left.
  virtual void clear_screen() = 0;
  // Passes on pending output, then waits for one fresh key press; the key's
  // value is not used.
  virtual void wait_for_key() = 0;
  // Where the services report a failure of their own (a terminal that
  // cannot be opened for a reason other than there being none), through the
  // one report of the run (report.hpp); the dialogue sets it when it makes
  // its diagnostics. Services that have nothing to report ignore it.
  virtual void set_report(report* /*to*/) {}
};

}  // namespace console
