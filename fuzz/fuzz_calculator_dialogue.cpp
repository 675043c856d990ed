// The whole calculator dialogue, in this process, on the fuzzer's bytes as
// standard input, with memory streams and a console that does nothing.
//
// The run must end (libFuzzer's -timeout catches one that does not), with
// status 0 and nothing on standard error after an operation, or status 1 and
// the one message when the input ended at the menu; the key is awaited once
// after an operation and never after the end of input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "complexcalc/calculator_dialogue.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/support/dialogue_run.hpp"

namespace {

using fuzz_support::check;
using test_support::counting_console;

constexpr std::string_view first_caption = "\n Input complex numbers in different digit TYPES";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const test_support::dialogue_run run = test_support::run_dialogue(input, complexcalc::run_calculator);
  const std::string& out_text = run.out;
  const std::string& err_text = run.err;
  const int status = run.status;
  const counting_console& services = run.services;
  check(out_text.starts_with(first_caption));
  check(services.clears == 0);
  if (status == 0) {
    check(err_text.empty());
    check(services.waits == 1);
  } else {
    check(status == 1);
    check(!err_text.empty());
    check(services.waits == 0);
  }
  return 0;
}
