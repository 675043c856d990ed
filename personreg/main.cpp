// personreg: a register of persons in the data file inform.dat.

#include <csignal>

#include "personreg/person_file.hpp"
#include "personreg/register_dialogue.hpp"
#include "console/terminal_console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"

int main() {
  // A file-size limit must give EFBIG and the report of the person not
  // saved, not end the program (the default action of SIGXFSZ).
  std::signal(SIGXFSZ, SIG_IGN);
  console::text_writer out(1);
  console::text_writer err(2);
  console::text_reader in(0, &out);
  console::terminal_console services(out);
  return reg::run_register(in, out, err, services, reg::data_file_name);
}
