// complexcalc: a calculator of complex numbers in three element types.

#include <csignal>

#include "complexcalc/calculator_dialogue.hpp"
#include "console/system_calls.hpp"
#include "console/terminal_console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

int main() {
  // A write of standard output past a file-size limit must fail with EFBIG,
  // which is reported (exit status 2), instead of ending the program.
  console::system_calls::ignore_signal(SIGXFSZ);
  console::text_writer out(1);
  console::text_writer err(2);
  console::text_reader in(0, &out);
  console::terminal_console services(out);
  return calc::run_calculator(in, out, err, services);
}
