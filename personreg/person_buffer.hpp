#pragma once
// The register's person buffer: the one person that every typed person,
// every record the listing reads and the picked record pass through.
//
// It starts cleared and holding no person. load() reads into a copy and
// takes the copy only when the read succeeded, so the buffer always holds a
// whole person: a person typed in part, or a record cut short by a file that
// shrank, never mixes into it.

#include "personreg/person.hpp"

namespace personreg {

class person_buffer {
 public:
  // `read(person&)` fills the person it is given and tells whether it
  // succeeded. It starts from the buffer's content, as a read into the
  // buffer itself would.
  template <class Read>
  bool load(Read&& read) {
    person copy = current_;
    if (!read(copy)) {
      return false;
    }
    current_ = copy;
    holds_person_ = true;
    return true;
  }

  // True once a person was typed in full or a record read whole.
  bool holds_person() const { return holds_person_; }
  const person& current() const { return current_; }

 private:
  person current_{};
  bool holds_person_ = false;
};

}  // namespace personreg
