// personreg: a register of persons in the data file inform.dat.

#include <csignal>

#include "console/system_calls.hpp"
#include "console/terminal_console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "personreg/person_file.hpp"
#include "personreg/register_dialogue.hpp"

int main() {
  // A write past a file-size limit (the data file's, or standard output's
  // when it is a file) must fail with EFBIG, which the register reports and
  // goes on from, instead of ending the program.
  console::system_calls::ignore_signal(SIGXFSZ);
  console::text_writer out(1);
  console::text_writer err(2);
  console::text_reader in(0, &out);
  console::terminal_console services(out);
  return reg::run_register(in, out, err, services, reg::data_file_name);
}
