/*
 * Turns argv into a command_line in one pass and a series of checks, and puts into words what went
 * wrong. read_command_line() gathers the operands at the front of argv and hands options to the
 * long or short reader, which store flags in the command_line and raw words in given_options. The
 * command's table row then decides which options and how many operands it admits, and only after
 * that are the format, control and suffix read. A failure fills a usage_problem, which the write
 * functions turn into text from the same tables. Texts are kept as pointers into argv and envp, so
 * both must outlive the results.
 */
#include "personreg-file/command_line.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "personreg-file/text_part.hpp"
#include "personreg-file/working_names.hpp"

namespace personreg_file {

const char* const program_version = PERSONREG_FILE_VERSION;

namespace {

// The five record fields share the one id `field`; long_option::field tells them apart.
enum class option_id { help, version, file, format, backup, suffix, field, past_count };

struct long_option {
  const char* name;
  option_id id;
  bool takes_value;                         // --name VALUE or --name=VALUE
  bool optional_value;                      // only as --name=VALUE
  record_field field = record_field::name;  // of option_id::field
};

// A unique beginning is enough: "--fi" is file, while "--f" fits file and format and is refused.
// The rows without a record field keep the default `name`, which is read only for
// option_id::field.
constexpr long_option long_options[] = {
    {"help", option_id::help, false, false},
    {"version", option_id::version, false, false},
    {"file", option_id::file, true, false},
    {"format", option_id::format, true, false},
    {"backup", option_id::backup, false, true},
    {"suffix", option_id::suffix, true, false},
    {"name", option_id::field, true, false, record_field::name},
    {"age", option_id::field, true, false, record_field::age},
    {"day", option_id::field, true, false, record_field::day},
    {"month", option_id::field, true, false, record_field::month},
    {"year", option_id::field, true, false, record_field::year},
    {"past-count", option_id::past_count, false, false},
};

// As an upper bound no operand count can exceed it, so the extra-operand branch, which adds 1 to
// the bound to index argv, is not entered for such a command.
constexpr std::size_t any_number = SIZE_MAX;

// Each command with the operands it takes and the options it has a use for.
struct command_name {
  const char* name;
  std::size_t least_operands;
  std::size_t most_operands;
  command_kind kind;
  bool formats;      // --format
  bool rewrites;     // -b, --backup, -S, --suffix
  bool sets_fields;  // --name, --age, --day, --month, --year
  bool counts_past;  // --past-count
};

// The order here is the order in which messages name the commands. A command's flags decide both
// which options it is refused and, for `rewrites`, whether the backup variables of the environment
// are read at all.
constexpr command_name commands[] = {
    {"list", 0, 0, command_kind::list, true, false, false, false},
    {"check", 0, 0, command_kind::check, false, false, false, false},
    {"add", 5, 5, command_kind::add, false, false, false, false},
    {"import", 1, 1, command_kind::import, true, false, false, true},
    {"remove", 1, any_number, command_kind::remove, false, true, false, false},
    {"repair", 0, 0, command_kind::repair, false, true, false, false},
    {"create", 0, 0, command_kind::create, false, false, false, false},
    {"set", 1, 1, command_kind::set, false, true, true, false},
};

// The words of an option's value. A word may be given by any beginning of
// it that no word of another meaning shares, as cp takes them.
template <typename value_type>
struct word {
  std::string_view name;
  value_type value;
};

// The control words of cp and mv, in their order.
constexpr word<backup_control> backup_words[] = {
    {"none", backup_control::none},         {"off", backup_control::none},          {"simple", backup_control::simple},
    {"never", backup_control::simple},      {"existing", backup_control::existing}, {"nil", backup_control::existing},
    {"numbered", backup_control::numbered}, {"t", backup_control::numbered},
};

// "json" is also a beginning of "jsonl": it is accepted because a full match wins, while "j" or
// "js" is ambiguous.
constexpr word<output_format> format_words[] = {
    {"text", output_format::text},
    {"csv", output_format::csv},
    {"json", output_format::json},
    {"jsonl", output_format::jsonl},
};

// Import reads every format that list writes, but text.
bool import_reads(output_format format) { return format != output_format::text; }

// Meant for the two format lists only; write_valid_words() branches off backup_controls before it
// comes here.
bool in_list(word_list list, output_format format) { return list == word_list::list_formats || import_reads(format); }

enum class word_match { found, invalid, ambiguous };

// A full match returns at once; beginnings are collected until the table ends. With the control
// words "ni" gives existing, while "n" fits none, never, nil and numbered and is ambiguous.
// `value` is written only on success, so a caller's default survives a failure.
template <typename value_type, std::size_t count, typename admitted_type>
word_match match_word(const word<value_type> (&words)[count], std::string_view given, admitted_type admitted,
                      value_type& value) {
  const word<value_type>* found = nullptr;
  bool ambiguous = false;
  for (const word<value_type>& candidate : words) {
    // Left out before any comparison, a word that is not admitted can neither match nor make
    // another ambiguous: for import, "t" is invalid rather than text.
    if (!admitted(candidate.value)) {
      continue;
    }
    if (candidate.name == given) {
      value = candidate.value;
      return word_match::found;
    }
    // An empty word would be a beginning of every candidate, so it matches none and "--format="
    // ends as invalid.
    if (given.empty() || text_part(candidate.name, 0, given.size()) != given) {
      continue;
    }
    if (found == nullptr) {
      // Comparing with the first match alone is enough: if all later ones equal it in value, they
      // equal each other.
      found = &candidate;
    } else if (found->value != candidate.value) {
      // The loop goes on, since a full match further down still settles the word.
      ambiguous = true;
    }
  }
  if (ambiguous) {
    return word_match::ambiguous;
  }
  if (found == nullptr) {
    return word_match::invalid;
  }
  value = found->value;
  return word_match::found;
}

// "Valid arguments are:", then the words of each meaning on a line.
template <typename value_type, std::size_t count, typename admitted_type>
void write_words(console::text_writer& err, const word<value_type> (&words)[count], admitted_type admitted) {
  err << "Valid arguments are:";
  const word<value_type>* last = nullptr;
  for (const word<value_type>& candidate : words) {
    if (!admitted(candidate.value)) {
      continue;
    }
    // Only neighbours are compared, so words of one meaning must stand next to each other in the
    // table: 'none' and 'off' share a line because they are adjacent.
    err << (last != nullptr && last->value == candidate.value ? ", '" : "\n  - '") << candidate.name << "'";
    last = &candidate;
  }
  err << "\n";
}

// The value of the environment variable `name`, or null.
const char* environment_value(char** envp, std::string_view name) {
  if (envp == nullptr) {
    return nullptr;
  }
  for (char** entry = envp; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The size test comes first because it keeps the index inside the text. "VERSION_CONTROL=" has
    // 16 characters against a name of 15, so a variable set to nothing is found and yields an
    // empty string, not null.
    if (text.size() > name.size() && text[name.size()] == '=' && text_part(text, 0, name.size()) == name) {
      return *entry + name.size() + 1;
    }
  }
  return nullptr;
}

// The tests run left to right and stop at the terminator, so an empty argument is an operand too.
// "--" is not one; the caller handles it before it looks for options.
bool is_operand(const char* argument) {
  return argument[0] != '-' || argument[1] == '\0' || (argument[1] >= '0' && argument[1] <= '9');
}

// What the options said, before the command is known: the words are read
// once the command tells which of them it admits.
struct given_options {
  const char* format_word = nullptr;
  const char* backup_word = nullptr;  // null or empty: no word given
  // Null means not given, which differs from empty: an empty --suffix is refused, an empty
  // variable is ignored.
  const char* suffix = nullptr;
};

// `value` may be null only for the options that need none; the caller has made sure of one for
// file, format and suffix. False stops the whole reading.
bool apply(option_id id, const char* value, command_line& line, given_options& given, usage_problem& problem) {
  switch (id) {
    case option_id::help:
      line.help = true;
      return true;
    case option_id::version:
      line.version = true;
      return true;
    case option_id::file:
      if (*value == '\0') {
        problem = {.fault = usage_fault::empty_file_name, .argument = value};
        return false;
      }
      line.file = value;
      return true;
    case option_id::format:
      given.format_word = value;
      // The flag is kept apart from the word so that a command without formats is refused before
      // the word itself is looked at.
      line.format_given = true;
      return true;
    case option_id::backup:
      line.backup_given = true;
      // A later --backup without a value stores null over an earlier word: "--backup=none
      // --backup" falls back to the environment or the default. -b leaves the word alone.
      given.backup_word = value;
      return true;
    case option_id::suffix:
      // A suffix alone counts as asking for a backup, so it is refused for commands that do not
      // rewrite.
      line.backup_given = true;
      given.suffix = value;
      return true;
    case option_id::field:
      break;  // which field: read_long_option()
    case option_id::past_count:
      line.past_count = true;
      return true;
  }
  return false;
}

// Reads the option at argv[at] and, when its value is the next argument, moves `at` onto that
// value so that the caller's loop steps past it.
bool read_long_option(int argc, char** argv, int& at, command_line& line, given_options& given,
                      usage_problem& problem) {
  const char* argument = argv[at];
  const char* name = argument + 2;
  // The first equals sign splits, so "--name=a=b" gives the value "a=b".
  const char* equals = std::strchr(name, '=');
  const std::string_view typed(name, equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name));
  const long_option* found = nullptr;
  for (const long_option& candidate : long_options) {
    const std::string_view full(candidate.name);
    // A full name ends the search even after a beginning has matched. The ambiguous case below
    // returns at once, though, so a name that begins several others has to stand before the second
    // of them; at present no name begins another.
    if (full == typed) {
      found = &candidate;
      break;
    }
    if (text_part(full, 0, typed.size()) == typed) {
      if (found != nullptr) {
        problem = {.fault = usage_fault::ambiguous_option, .argument = argument};
        return false;
      }
      found = &candidate;
    }
  }
  if (found == nullptr) {
    problem = {.fault = usage_fault::unrecognized_option, .argument = argument};
    return false;
  }
  const char* value = nullptr;
  if (equals != nullptr) {
    // `optional_value` admits a value only in this form: in "--backup numbered" the second word
    // stays an operand.
    if (!found->takes_value && !found->optional_value) {
      problem = {.fault = usage_fault::option_takes_no_value, .argument = found->name};
      return false;
    }
    value = equals + 1;
  } else if (found->takes_value) {
    if (at + 1 >= argc) {
      problem = {.fault = usage_fault::option_needs_value, .argument = found->name};
      return false;
    }
    // The next argument is taken whatever it looks like, so "--age -5" works and "--file --help"
    // names a file "--help".
    value = argv[++at];
  }
  if (found->id == option_id::field) {
    // The enumerators follow the order of the array, so day lands at index 2. The text is stored
    // unparsed, and a repeated option overwrites the earlier value.
    line.fields[static_cast<std::size_t>(found->field)] = value;
    line.field_given = true;
    return true;
  }
  return apply(found->id, value, line, given, problem);
}

// -b and -S SUFFIX, as cp and mv have them; -h for --help.
bool read_short_options(int argc, char** argv, int& at, command_line& line, given_options& given,
                        usage_problem& problem) {
  const char* argument = argv[at];
  // Letters may be joined: "-bS.old" is -b followed by the suffix ".old".
  for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
    switch (*letter) {
      case 'b':
        line.backup_given = true;
        break;
      case 'h':
        line.help = true;
        break;
      case 'S': {
        // The rest of the argument is the value if there is any, so "-Sb" means the suffix "b" and
        // not -b. Otherwise the next argument is consumed, even an empty one, which read_backup()
        // then refuses.
        const char* value = letter[1] != '\0' ? letter + 1 : (at + 1 < argc ? argv[++at] : nullptr);
        if (value == nullptr) {
          // `letter` points into the argument, with further letters perhaps behind it; the message
          // prints just the first.
          problem = {.fault = usage_fault::short_option_needs_value, .argument = letter};
          return false;
        }
        return apply(option_id::suffix, value, line, given, problem);
      }
      default:
        problem = {.fault = usage_fault::invalid_short_option, .argument = letter};
        return false;
    }
  }
  return true;
}

// The control and suffix of a rewrite's backup: the options', else the
// environment's as cp reads it (an empty variable is one not set), else
// existing and "~". A suffix is refused where the backup's name would lie
// in another folder, be the data file's own, or be a name the rewrite
// uses itself.
bool read_backup(char** envp, const given_options& given, command_line& line, usage_problem& problem) {
  const char* control_word = given.backup_word;
  const char* control_context = "backup type";
  // "--backup=" with nothing after it counts as no word, so the environment decides.
  if (control_word == nullptr || *control_word == '\0') {
    control_word = environment_value(envp, "VERSION_CONTROL");
    control_context = "$VERSION_CONTROL";
  }
  // With no word from either place line.backup keeps its default, existing.
  if (control_word != nullptr && *control_word != '\0') {
    const word_match match = match_word(
        backup_words, control_word, [](backup_control) { return true; }, line.backup);
    if (match != word_match::found) {
      problem = {.fault = match == word_match::invalid ? usage_fault::invalid_word : usage_fault::ambiguous_word,
                 .argument = control_word,
                 .context = control_context,
                 .words = word_list::backup_controls};
      return false;
    }
  }
  const char* suffix = given.suffix;
  const char* suffix_context = "--suffix";
  if (suffix == nullptr) {
    suffix = environment_value(envp, "SIMPLE_BACKUP_SUFFIX");
    suffix_context = "$SIMPLE_BACKUP_SUFFIX";
    // An unset or empty variable leaves the default "~" and needs no checks. Past this point, only
    // the option's suffix can be empty.
    if (suffix == nullptr || *suffix == '\0') {
      return true;
    }
  }
  const char* why = nullptr;
  if (*suffix == '\0') {
    why = "a backup suffix is not empty";
  } else if (std::strchr(suffix, '/') != nullptr) {
    why = "a backup suffix has no slash";
  }
  // Runs whatever the control is, so a reserved suffix is refused even when backups are numbered
  // or none. The comparison is of the whole suffix, not of its ending.
  for (const std::string_view working : working_suffixes) {
    if (working == suffix) {
      why = "the rewrite uses that name itself";
    }
  }
  if (why != nullptr) {
    problem = {.fault = usage_fault::refused_suffix, .argument = suffix, .context = suffix_context, .why = why};
    return false;
  }
  line.suffix = suffix;
  return true;
}

bool read_format(const given_options& given, command_line& line, usage_problem& problem) {
  // The default stays text, also for import, which does not admit that word; format_given tells
  // whether a format was chosen.
  if (given.format_word == nullptr) {
    return true;
  }
  const word_list list = line.command == command_kind::import ? word_list::import_formats : word_list::list_formats;
  const word_match match = match_word(
      format_words, given.format_word, [list](output_format format) { return in_list(list, format); }, line.format);
  if (match == word_match::found) {
    return true;
  }
  problem = {.fault = match == word_match::invalid ? usage_fault::invalid_word : usage_fault::ambiguous_word,
             .argument = given.format_word,
             .context = "--format",
             .words = list};
  return false;
}

// "a, b and c": the names of the commands that have a use for an option.
template <typename wanted_type>
void write_command_names(console::text_writer& out, wanted_type wanted) {
  // Counted beforehand because " and " goes only before the last name: the rewriting commands come
  // out as "remove, repair and set".
  std::size_t count = 0;
  for (const command_name& name : commands) {
    count += wanted(name) ? 1u : 0u;
  }
  std::size_t written = 0;
  for (const command_name& name : commands) {
    if (!wanted(name)) {
      continue;
    }
    if (written != 0) {
      out << (written + 1 == count ? " and " : ", ");
    }
    out << name.name;
    ++written;
  }
}

// "OPTIONS for COMMANDS, not 'COMMAND'": the commands those whose flag
// `takes` is set, `options` with its verb ("--format is").
void write_options_not_for(console::text_writer& out, const char* options, bool command_name::*takes,
                           const char* command) {
  out << options << " for ";
  write_command_names(out, [takes](const command_name& name) { return name.*takes; });
  out << ", not '" << command << "'";
}

}  // namespace

// The order of the checks decides which of several mistakes is reported: bad options first, then
// the command, options not meant for it, the operand count, and last the words and suffix.
bool read_command_line(int argc, char** argv, char** envp, command_line& line, usage_problem& problem) {
  int operands = 0;
  bool options_end = false;
  given_options given;
  for (int at = 1; at < argc; ++at) {
    char* argument = argv[at];
    // After "--" even "-b" is an operand.
    if (options_end || is_operand(argument)) {
      // `operands` starts at 0 and `at` at 1, so each write lands on an entry already read. The
      // program's name in argv[0] gives way to the command.
      argv[operands++] = argument;  // never ahead of `at`: the reorder is in place
      continue;
    }
    if (std::strcmp(argument, "--") == 0) {
      options_end = true;
      continue;
    }
    const bool read = argument[1] == '-' ? read_long_option(argc, argv, at, line, given, problem)
                                         : read_short_options(argc, argv, at, line, given, problem);
    if (!read) {
      return false;
    }
  }
  // Help and version need no command, but they are honoured only after the whole line was read, so
  // "--help --bogus" still fails.
  if (line.help || line.version) {
    return true;
  }
  if (operands == 0) {
    problem = {.fault = usage_fault::no_command};
    return false;
  }
  const command_name* command = nullptr;
  // Unlike options, commands must be typed in full.
  for (const command_name& name : commands) {
    if (std::strcmp(argv[0], name.name) == 0) {
      command = &name;
    }
  }
  if (command == nullptr) {
    problem = {.fault = usage_fault::unknown_command, .argument = argv[0]};
    return false;
  }
  line.command = command->kind;
  if (line.format_given && !command->formats) {
    problem = {.fault = usage_fault::format_not_for_command, .context = command->name};
    return false;
  }
  if (line.backup_given && !command->rewrites) {
    problem = {.fault = usage_fault::backup_not_for_command, .context = command->name};
    return false;
  }
  if (line.field_given && !command->sets_fields) {
    problem = {.fault = usage_fault::fields_not_for_command, .context = command->name};
    return false;
  }
  if (command->sets_fields && !line.field_given) {
    problem = {.fault = usage_fault::missing_field, .context = command->name};
    return false;
  }
  if (line.past_count && !command->counts_past) {
    problem = {.fault = usage_fault::past_count_not_for_command, .context = command->name};
    return false;
  }
  // At least the command is there, so the subtraction cannot go below zero.
  const auto count = static_cast<std::size_t>(operands - 1);
  if (count < command->least_operands) {
    problem = {.fault = usage_fault::missing_operand};
    return false;
  }
  if (count > command->most_operands) {
    // argv[0] is the command, so for add, with five operands, the first one too many is argv[6].
    problem = {.fault = usage_fault::extra_operand, .argument = argv[1 + command->most_operands]};
    return false;
  }
  // The backup is read for rewriting commands even without a backup option, so a bad
  // VERSION_CONTROL stops remove but not list.
  if (!read_format(given, line, problem) || (command->rewrites && !read_backup(envp, given, line, problem))) {
    return false;
  }
  // operand_count alone bounds these: what follows the last operand is leftover argv, not a null
  // pointer.
  line.operands = argv + 1;
  line.operand_count = count;
  return true;
}

void write_usage_problem(console::text_writer& line, const usage_problem& problem) {
  // Faults such as no_command carry no argument, and a string_view must not be built from a null
  // pointer.
  const std::string_view argument = problem.argument != nullptr ? problem.argument : "";
  switch (problem.fault) {
    case usage_fault::no_command:
      line << "no command given";
      return;
    case usage_fault::unknown_command:
      line << "unknown command '" << argument << "'";
      return;
    case usage_fault::unrecognized_option:
      line << "unrecognized option '" << argument << "'";
      return;
    case usage_fault::ambiguous_option: {
      // As typed, with its value; then each option it could be.
      line << "option '" << argument << "' is ambiguous; possibilities:";
      // Drops the two minus signs and any value: "--f=x" is looked up as "f". The test is the one
      // read_long_option() made, so the names listed are those that clashed.
      const std::string_view name = text_part(argument, 2);
      const std::string_view typed = text_part(name, 0, name.find('='));
      for (const long_option& candidate : long_options) {
        if (text_part(candidate.name, 0, typed.size()) == typed) {
          line << " '--" << candidate.name << "'";
        }
      }
      return;
    }
    case usage_fault::option_takes_no_value:
      line << "option '--" << argument << "' doesn't allow an argument";
      return;
    case usage_fault::option_needs_value:
      line << "option '--" << argument << "' requires an argument";
      return;
    case usage_fault::invalid_short_option:
      line << "invalid option -- '" << text_part(argument, 0, 1) << "'";
      return;
    case usage_fault::short_option_needs_value:
      line << "option requires an argument -- '" << text_part(argument, 0, 1) << "'";
      return;
    case usage_fault::empty_file_name:
      line << "the file name is empty ''";
      return;
    case usage_fault::invalid_word:
    case usage_fault::ambiguous_word:
      line << (problem.fault == usage_fault::invalid_word ? "invalid" : "ambiguous") << " argument '" << argument
           << "' for '" << problem.context << "'";
      return;
    case usage_fault::format_not_for_command:
      // The member pointer picks the table column that caused the refusal, so the commands named
      // follow the table when it changes.
      write_options_not_for(line, "--format is", &command_name::formats, problem.context);
      return;
    case usage_fault::backup_not_for_command:
      write_options_not_for(line, "--backup and --suffix are", &command_name::rewrites, problem.context);
      return;
    case usage_fault::fields_not_for_command:
      write_options_not_for(line, "--name, --age, --day, --month and --year are", &command_name::sets_fields,
                            problem.context);
      return;
    case usage_fault::past_count_not_for_command:
      write_options_not_for(line, "--past-count is", &command_name::counts_past, problem.context);
      return;
    case usage_fault::missing_field:
      line << problem.context << " takes at least one of --name, --age, --day, --month and --year";
      return;
    case usage_fault::missing_operand:
      line << "missing operand";
      return;
    case usage_fault::extra_operand:
      line << "extra operand '" << argument << "'";
      return;
    case usage_fault::refused_suffix:
      line << "invalid suffix '" << argument << "' for '" << problem.context << "': " << problem.why;
      return;
  }
}

void write_valid_words(console::text_writer& err, const usage_problem& problem) {
  if (problem.fault != usage_fault::invalid_word && problem.fault != usage_fault::ambiguous_word) {
    return;
  }
  // The admission test is the same as in the lookup, so import's list leaves out text just as its
  // lookup does.
  if (problem.words == word_list::backup_controls) {
    write_words(err, backup_words, [](backup_control) { return true; });
  } else {
    const word_list list = problem.words;
    write_words(err, format_words, [list](output_format format) { return in_list(list, format); });
  }
}

}  // namespace personreg_file
