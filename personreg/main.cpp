// personreg: a register of persons in the data file inform.dat.

#include <csignal>

#include "console/terminal_console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "personreg/person_file.hpp"
#include "personreg/register_dialogue.hpp"

int main() {
  // A write past a file-size limit must fail with EFBIG, which the register
  // reports and goes on from, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  console::text_writer out(1);
  console::text_writer err(2);
  console::text_reader in(0, &out);
  console::terminal_console services(out);
  return reg::run_register(in, out, err, services, reg::data_file_name);
}
