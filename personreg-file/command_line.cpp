#include "personreg-file/command_line.hpp"

#include <cstring>
#include <string_view>

#include "personreg-file/text_part.hpp"

namespace personreg_file {

const char* const program_version = PERSONREG_FILE_VERSION;

namespace {

enum class option_id { help, version, file, format, backup, suffix, field, past_count };

struct long_option {
  const char* name;
  option_id id;
  bool takes_value;                         // --name VALUE or --name=VALUE
  bool optional_value;                      // only as --name=VALUE
  record_field field = record_field::name;  // of option_id::field
};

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

struct command_name {
  const char* name;
  command_kind kind;
};

constexpr command_name commands[] = {
    {"list", command_kind::list},     {"check", command_kind::check},   {"add", command_kind::add},
    {"import", command_kind::import}, {"remove", command_kind::remove}, {"repair", command_kind::repair},
    {"create", command_kind::create}, {"set", command_kind::set},
};

bool is_operand(const char* argument) {
  return argument[0] != '-' || argument[1] == '\0' || (argument[1] >= '0' && argument[1] <= '9');
}

// The control names of cp and mv.
bool read_backup_control(std::string_view value, backup_control& control) {
  struct control_name {
    const char* name;
    backup_control control;
  };
  static constexpr control_name names[] = {
      {"none", backup_control::none},         {"off", backup_control::none},
      {"simple", backup_control::simple},     {"never", backup_control::simple},
      {"numbered", backup_control::numbered}, {"t", backup_control::numbered},
      {"existing", backup_control::existing}, {"nil", backup_control::existing},
  };
  for (const control_name& name : names) {
    if (value == name.name) {
      control = name.control;
      return true;
    }
  }
  return false;
}

bool apply(option_id id, const char* value, command_line& line, usage_problem& problem) {
  switch (id) {
    case option_id::help:
      line.help = true;
      return true;
    case option_id::version:
      line.version = true;
      return true;
    case option_id::file:
      if (*value == '\0') {
        problem = {"the file name is empty", value};
        return false;
      }
      line.file = value;
      return true;
    case option_id::format: {
      const std::string_view format(value);
      if (format == "text") {
        line.format = output_format::text;
      } else if (format == "csv") {
        line.format = output_format::csv;
      } else if (format == "json") {
        line.format = output_format::json;
      } else if (format == "jsonl") {
        line.format = output_format::jsonl;
      } else {
        problem = {"unknown format (text, csv, json or jsonl)", value};
        return false;
      }
      line.format_given = true;
      return true;
    }
    case option_id::backup:
      line.backup_given = true;
      if (value == nullptr) {
        line.backup = backup_control::existing;
        return true;
      }
      if (!read_backup_control(value, line.backup)) {
        problem = {"unknown backup control (none, simple, numbered or existing)", value};
        return false;
      }
      return true;
    case option_id::suffix:
      line.backup_given = true;
      if (*value == '\0' || std::strchr(value, '/') != nullptr) {
        problem = {"a backup suffix is not empty and has no slash", value};
        return false;
      }
      line.suffix = value;
      return true;
    case option_id::field:
      break;  // which field: read_long_option()
    case option_id::past_count:
      line.past_count = true;
      return true;
  }
  return false;
}

bool read_long_option(int argc, char** argv, int& at, command_line& line, usage_problem& problem) {
  const char* argument = argv[at];
  const char* name = argument + 2;
  const char* equals = std::strchr(name, '=');
  const std::string_view given(name, equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name));
  const long_option* found = nullptr;
  for (const long_option& candidate : long_options) {
    const std::string_view full(candidate.name);
    if (full == given) {
      found = &candidate;
      break;
    }
    if (text_part(full, 0, given.size()) == given) {
      if (found != nullptr) {
        problem = {"ambiguous option", argument};
        return false;
      }
      found = &candidate;
    }
  }
  if (found == nullptr) {
    problem = {"unrecognized option", argument};
    return false;
  }
  const char* value = nullptr;
  if (equals != nullptr) {
    if (!found->takes_value && !found->optional_value) {
      problem = {"option takes no value", argument};
      return false;
    }
    value = equals + 1;
  } else if (found->takes_value) {
    if (at + 1 >= argc) {
      problem = {"option requires a value", argument};
      return false;
    }
    value = argv[++at];
  }
  if (found->id == option_id::field) {
    line.fields[static_cast<std::size_t>(found->field)] = value;
    line.field_given = true;
    return true;
  }
  return apply(found->id, value, line, problem);
}

// -b and -S SUFFIX, as cp and mv have them; -h for --help.
bool read_short_options(int argc, char** argv, int& at, command_line& line, usage_problem& problem) {
  const char* argument = argv[at];
  for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
    switch (*letter) {
      case 'b':
        line.backup = backup_control::existing;
        line.backup_given = true;
        break;
      case 'h':
        line.help = true;
        break;
      case 'S': {
        const char* value = letter[1] != '\0' ? letter + 1 : (at + 1 < argc ? argv[++at] : nullptr);
        if (value == nullptr) {
          problem = {"option requires a value", argument};
          return false;
        }
        return apply(option_id::suffix, value, line, problem);
      }
      default:
        problem = {"invalid option", argument};
        return false;
    }
  }
  return true;
}

}  // namespace

bool read_command_line(int argc, char** argv, command_line& line, usage_problem& problem) {
  int operands = 0;
  bool options_end = false;
  for (int at = 1; at < argc; ++at) {
    char* argument = argv[at];
    if (options_end || is_operand(argument)) {
      argv[operands++] = argument;  // never ahead of `at`: the reorder is in place
      continue;
    }
    if (std::strcmp(argument, "--") == 0) {
      options_end = true;
      continue;
    }
    const bool read = argument[1] == '-' ? read_long_option(argc, argv, at, line, problem)
                                         : read_short_options(argc, argv, at, line, problem);
    if (!read) {
      return false;
    }
  }
  if (line.help || line.version) {
    return true;
  }
  if (operands == 0) {
    problem = {"no command given", nullptr};
    return false;
  }
  for (const command_name& name : commands) {
    if (std::strcmp(argv[0], name.name) == 0) {
      line.command = name.kind;
    }
  }
  if (line.command == command_kind::none) {
    problem = {"unknown command", argv[0]};
    return false;
  }
  const bool formats = line.command == command_kind::list || line.command == command_kind::import;
  const bool rewrites =
      line.command == command_kind::remove || line.command == command_kind::repair || line.command == command_kind::set;
  if (line.format_given && !formats) {
    problem = {"--format is for list and import, not", argv[0]};
    return false;
  }
  if (line.backup_given && !rewrites) {
    problem = {"--backup and --suffix are for remove, repair and set, not", argv[0]};
    return false;
  }
  if (line.field_given && line.command != command_kind::set) {
    problem = {"--name, --age, --day, --month and --year are for set, not", argv[0]};
    return false;
  }
  if (line.past_count && line.command != command_kind::import) {
    problem = {"--past-count is for import, not", argv[0]};
    return false;
  }
  line.operands = argv + 1;
  line.operand_count = static_cast<std::size_t>(operands - 1);
  return true;
}

}  // namespace personreg_file
