#pragma once
// What every fuzz target shares: the check that turns a broken promise into
// a finding, and console services that only count what they are asked to do.

#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

namespace fuzz_support {

// A failed check aborts: libFuzzer reports the input as a crash.
inline void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

class quiet_console final : public console::console_services {
 public:
  void clear_screen() override { ++clears; }
  void wait_for_key() override { ++waits; }
  int clears = 0;
  int waits = 0;
};

// What a whole dialogue did on a given input, run in this process.
struct dialogue_run {
  std::string out;
  std::string err;
  int status = -1;
  quiet_console services;
};

// Runs `dialogue(in, out, err, services)` on `input` as standard input, with
// memory streams; the writers are flushed before it returns.
template <class Dialogue>
dialogue_run run_dialogue(std::string_view input, Dialogue dialogue) {
  dialogue_run run;
  {
    console::text_writer out(run.out);
    console::text_writer err(run.err);
    console::text_reader in(input, &out);
    run.status = dialogue(in, out, err, run.services);
  }
  return run;
}

}  // namespace fuzz_support
