#pragma once
// The two console services of the programs: clearing the screen and waiting
// for a key. The dialogues receive them as an interface, so that they run the
// same on a terminal, in a test, or in a fuzzing harness.

namespace console {

class console_services {
 public:
  virtual ~console_services() = default;
  // Erases the text window and puts the cursor at its top left.
  virtual void clear_screen() = 0;
  // Passes on pending output, then waits for one fresh key press; the key's
  // value is not used.
  virtual void wait_for_key() = 0;
};

}  // namespace console
