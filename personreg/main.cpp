// personreg: a register of persons in the data file inform.dat.

#include "console/run_on_console.hpp"
#include "personreg/person_file.hpp"
#include "personreg/register_dialogue.hpp"

int main() {
  return console::run_on_console([](auto& in, auto& out, auto& err, auto& services) {
    return personreg::run_register(in, out, err, services, personreg::data_file_name);
  });
}
