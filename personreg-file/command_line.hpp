#pragma once
// The command line of personreg-file, in the GNU manner: options and
// operands in any order, long options as --name=value or --name value (a
// unique beginning of the name is enough), "--" ends the options. An
// argument "-" or one that starts with a minus and a digit is an operand,
// so that `add Bob -5 12 -5 -1990` needs no "--".

#include <cstddef>

namespace personreg_file {

enum class command_kind { none, list, check, add, import, remove, repair, create };
enum class output_format { text, csv, json, jsonl };
enum class backup_control { none, simple, numbered, existing };

struct command_line {
  bool help = false;
  bool version = false;
  command_kind command = command_kind::none;
  const char* file = "inform.dat";
  output_format format = output_format::text;
  bool format_given = false;
  backup_control backup = backup_control::existing;
  const char* suffix = "~";
  bool backup_given = false;  // -b, --backup or --suffix
  // The operands after the command's name.
  char** operands = nullptr;
  std::size_t operand_count = 0;
};

// The version of the project, which the program has.
extern const char* const program_version;

// What was wrong with the command line: the message and the argument.
struct usage_problem {
  const char* what = nullptr;
  const char* argument = nullptr;
};

// Reads argv (reordering it: the operands first, in their order). False
// with the problem when it cannot be read, also when an option is given to
// a command that has no use for it.
bool read_command_line(int argc, char** argv, command_line& line, usage_problem& problem);

}  // namespace personreg_file
