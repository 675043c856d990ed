#pragma once
// A whole dialogue run in this process on a given standard input, with
// memory streams and a counting console: what tests and fuzz targets check
// of a dialogue without starting a program.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "tests/support/counting_console.hpp"

namespace test_support {

struct dialogue_run {
  std::string out;
  std::string err;
  int status = -1;
  counting_console services;
};

// Runs `dialogue(in, out, err, services)` on `input` as standard input; the
// writers are flushed before it returns. `on_wait` is called at each key wait
// with its number.
template <class Dialogue>
dialogue_run run_dialogue(std::string_view input, Dialogue dialogue, std::function<void(int)> on_wait = nullptr) {
  dialogue_run run;
  run.services.on_wait = std::move(on_wait);
  {
    console::text_writer out(run.out);
    console::text_writer err(run.err);
    console::text_reader in(input, &out);
    run.status = dialogue(in, out, err, run.services);
  }
  return run;
}

}  // namespace test_support
