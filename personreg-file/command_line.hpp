#pragma once
// The command line of personreg-file, in the GNU manner: options and
// operands in any order, long options as --name=value or --name value (a
// unique beginning of the name is enough), "--" ends the options. An
// argument "-" or one that starts with a minus and a digit is an operand,
// so that `add Bob -5 12 -5 -1990` needs no "--". The backup of a rewrite
// takes its control and suffix from the environment as cp does
// (VERSION_CONTROL, SIMPLE_BACKUP_SUFFIX), an option given over both.

#include <cstddef>

#include "console/report.hpp"
#include "console/text_writer.hpp"

namespace personreg_file {

enum class command_kind { none, list, check, add, import, remove, repair, create, set };
enum class output_format { text, csv, json, jsonl };
enum class backup_control { none, simple, numbered, existing };

// The fields of a record that `set` is given, in the order of the record.
enum class record_field { name, age, day, month, year };
inline constexpr std::size_t record_field_count = 5;

// The data file when no --file is given: the register's own.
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

// What was wrong with the command line.
enum class usage_fault {
  no_command,
  unknown_command,
  unrecognized_option,
  ambiguous_option,  // the option's beginning fits more than one
  option_takes_no_value,
  option_needs_value,
  invalid_short_option,
  short_option_needs_value,
  empty_file_name,
  invalid_word,    // a --backup, --format or VERSION_CONTROL word
  ambiguous_word,  // the beginning of more than one word
  format_not_for_command,
  backup_not_for_command,
  fields_not_for_command,
  past_count_not_for_command,
  missing_field,  // set without a field to change
  missing_operand,
  extra_operand,
  refused_suffix,
};

// Which list of words an invalid or ambiguous word was looked up in.
enum class word_list { backup_controls, list_formats, import_formats };

struct usage_problem {
  usage_fault fault = usage_fault::no_command;
  // The argument, option, word or suffix the problem is about.
  const char* argument = nullptr;
  // For a word: where it came from ("backup type", "$VERSION_CONTROL",
  // "--format"); for a refused suffix, the option or variable; for an
  // option that is not the command's, the command.
  const char* context = nullptr;
  // For a word: the list it was looked up in; for a refused suffix, why.
  word_list words = word_list::backup_controls;
  const char* why = nullptr;
};

// Reads argv (reordering it: the operands first, in their order), and the
// environment `envp` (NAME=value strings, ended by a null pointer; may be
// null) for the backup's defaults. False with the problem when it cannot be
// read, also when an option is given to a command that has no use for it
// or the command is given too few or too many operands.
bool read_command_line(int argc, char** argv, char** envp, command_line& line, usage_problem& problem);

// The problem as the first line says it, after "personreg-file: ".
void write_usage_problem(console::text_writer& line, const usage_problem& problem);
// The problem streamed into a report line: line << problem_text{problem}.
struct problem_text {
  const usage_problem& problem;
};
inline console::text_writer& operator<<(console::text_writer& line, const problem_text& text) {
  write_usage_problem(line, text.problem);
  return line;
}
// The lines after it that list the valid words, as cp lists them ("Valid
// arguments are:", then one line per meaning); nothing for other problems.
void write_valid_words(console::text_writer& err, const usage_problem& problem);

}  // namespace personreg_file
