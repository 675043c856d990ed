#pragma once
// The command line of personreg-file, in the GNU manner: options and
// operands in any order, long options as --name=value or --name value (a
// unique beginning of the name is enough), "--" ends the options. An
// argument "-" or one that starts with a minus and a digit is an operand,
// so that `add Bob -5 12 -5 -1990` needs no "--".

#include <cstddef>

namespace personreg_file {

enum class command_kind { none, list, check, add, import, remove, repair, create, set };
enum class output_format { text, csv, json, jsonl };
enum class backup_control { none, simple, numbered, existing };

// The fields of a record that `set` is given, in the order of the record.
enum class record_field { name, age, day, month, year };
inline constexpr std::size_t record_field_count = 5;

// The data file when --file gives none.
inline constexpr const char* default_data_file = "inform.dat";

struct command_line {
  bool help = false;
  bool version = false;
  command_kind command = command_kind::none;
  const char* file = default_data_file;
  output_format format = output_format::text;
  bool format_given = false;
  backup_control backup = backup_control::existing;
  const char* suffix = "~";
  bool backup_given = false;  // -b, --backup or --suffix
  // set: the new value of each field, as given (null for a field kept).
  const char* fields[record_field_count] = {};
  bool field_given = false;
  // import: --past-count, more records than the register counts.
  bool past_count = false;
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
