// personreg-file: looks into and mends the register's data file, inform.dat.

#include "console/console.hpp"
#include "console/diagnostics.hpp"
#include "console/run_on_console.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "personreg-file/appending.hpp"
#include "personreg-file/command_line.hpp"
#include "personreg-file/listing.hpp"
#include "personreg-file/record_check.hpp"
#include "personreg-file/record_edit.hpp"
#include "personreg-file/report.hpp"
#include "personreg-file/rewrite.hpp"
#include "personreg-file/standard_streams.hpp"

namespace {

// Passed to the diagnostics object in main. The help text, the version line and the usage hint
// spell the name out themselves, so a new name has to be put there as well.
constexpr const char* program_name = "personreg-file";

// The program clears no screen and waits for no key.
class no_console_services final : public console::console_services {
 public:
  // The writer is taken and left unused, as neither override below has anything to write.
  explicit no_console_services(console::text_writer& /*out*/) {}
  void clear_screen() override {}
  void wait_for_key() override {}
};

// Written as it stands when help is asked for. The record limit, the default file and the exit
// statuses are plain words here: a changed constant or default elsewhere does not reach this text,
// which must be changed with it.
constexpr const char* help_text =
    "Usage: personreg-file [OPTION]... COMMAND [ARGUMENT]...\n"
    "Look into and mend the data file of personreg (./inform.dat).\n"
    "\n"
    "Commands:\n"
    "  list                       every record with its number\n"
    "  check                      one line per finding; status 1 with findings\n"
    "  add NAME AGE DAY MONTH YEAR  append one person\n"
    "  import FILE|-              append the persons of a CSV or JSON file\n"
    "  remove N...                take out the records numbered N\n"
    "  set N FIELD...             change fields of record N in its place\n"
    "  repair                     cut a torn tail back to the last whole record\n"
    "  create                     make an empty data file\n"
    "\n"
    "Options:\n"
    "      --file=PATH            the data file (default: inform.dat)\n"
    "      --format=FORMAT        text, csv, json or jsonl (list); csv, json or\n"
    "                             jsonl (import: json and jsonl read either)\n"
    "  -b, --backup[=CONTROL]     how remove, repair and set keep the old file:\n"
    "                             none, simple, numbered or existing (default)\n"
    "  -S, --suffix=SUFFIX        the simple backup's suffix (default: ~)\n"
    "      --name=NAME, --age=A, --day=D, --month=M, --year=Y\n"
    "                             the fields set changes (at least one)\n"
    "      --past-count           let import take the file past 1365 records\n"
    "  -h, --help                 show this help and exit\n"
    "      --version              show the version and exit\n"
    "\n"
    "The backup's control and suffix may also come from VERSION_CONTROL and\n"
    "SIMPLE_BACKUP_SUFFIX, as cp takes them; an option outranks them.\n"
    "\n"
    "Exit status: 0 success, 1 findings or refused, 2 failure.\n"
    "See personreg-file(1).\n";

// The version block, as GNU programs write it; the holder and the licence
// are those of LICENSE.
constexpr const char* version_lines =
    "Copyright (C) 2026 The console-programs authors\n"
    "License MIT (Expat): <https://spdx.org/licenses/MIT.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Gives the exit status of one run, which main notes in the report. The order is fixed: parse,
// check the standard streams, report a usage problem, answer help or version, and only then run
// the one command, whose function opens the data file itself.
int run(int argc, char** argv, char** envp, personreg_file::run_streams& streams) {
  using personreg_file::command_kind;
  personreg_file::command_line line;
  personreg_file::usage_problem problem;
  // The result is only kept at this point. A usage problem is output too, so it has to wait for
  // the check of the streams, which is given `line` even when the parse did not succeed.
  const bool readable = personreg_file::read_command_line(argc, argv, envp, line, problem);
  // Before the first byte, a usage line included.
  if (!personreg_file::standard_streams_allow(line, streams)) {
    return personreg_file::system_failure_status;
  }
  // The problem goes out through the report, then the valid words and the hint go straight to the
  // error stream. Returning here keeps a half-read `line` from reaching the switch.
  if (!readable) {
    console::report_line(streams.report, personreg_file::system_failure_status)
        << personreg_file::problem_text{problem};
    personreg_file::write_valid_words(streams.err, problem);
    streams.err << "Try 'personreg-file --help' for more information.\n";
    streams.err.flush();
    return personreg_file::system_failure_status;
  }
  // Help is looked at before version, so with both set only the help is written. Either one
  // returns before the switch, and a command given beside it is not run.
  if (line.help) {
    streams.out << help_text;
    return personreg_file::unchanged_status;
  }
  if (line.version) {
    streams.out << "personreg-file (console-programs) " << personreg_file::program_version << "\n" << version_lines;
    return personreg_file::unchanged_status;
  }
  // Every command's case returns its function's status, so the line after the switch is reached
  // only without a command. There is no default: a new command_kind needs a case of its own, or it
  // would end in the failure status.
  switch (line.command) {
    case command_kind::list:
      return personreg_file::list_records(line.file, line.format, streams);
    case command_kind::check:
      return personreg_file::check_records(line.file, streams);
    case command_kind::add:
      return personreg_file::add_person(line.file, line.operands, line.operand_count, streams);
    // The first operand is used without a look at operand_count, so the parse must have made sure
    // that there is one. format_given goes along with format because the value alone does not tell
    // a format that was asked for from a default.
    case command_kind::import:
      return personreg_file::import_persons(line.file, line.operands[0], line.format_given, line.format,
                                            line.past_count, streams);
    // Both commands are one rewrite of the data file and differ here only in the request's kind;
    // numbers and count are filled in for repair too. `set` ends in the same rewrite_data_file,
    // but through set_record, which first builds the new field values.
    case command_kind::remove:
    case command_kind::repair: {
      // The request is filled from `line`, which lives until run returns and so outlasts the call
      // that uses it.
      personreg_file::rewrite_request request;
      request.kind = line.command == command_kind::repair ? personreg_file::rewrite_kind::repair
                                                          : personreg_file::rewrite_kind::remove;
      request.numbers = line.operands;
      request.count = line.operand_count;
      request.backup = line.backup;
      request.suffix = line.suffix;
      return personreg_file::rewrite_data_file(line.file, request, streams);
    }
    case command_kind::create:
      return personreg_file::create_data_file(line.file, streams);
    case command_kind::set:
      return personreg_file::set_record(line, streams);
    // No command was named and neither help nor version was asked for: the run ends with the
    // failure status.
    case command_kind::none:
      break;
  }
  return personreg_file::system_failure_status;
}

}  // namespace

// Takes the environment as well as the arguments, since the backup's control and suffix may come
// from it. The lambda does the whole run on the streams handed to it, and its result is the exit
// status.
int main(int argc, char** argv, char** envp) {
  return console::run_on_console<no_console_services>(
      [argc, argv, envp](console::text_reader& in, console::text_writer& out, console::text_writer& err,
                         no_console_services& services) {
        // The streams' buffers first: a run that cannot have them ends here,
        // before any file is touched, not with a change made and unreported.
        out.take_buffer_now();
        err.take_buffer_now();
        // 2 over 1 over 0, as the manual page says: a failure of the system
        // (a standard output that could not be written) outweighs findings.
        console::diagnostics report(out, in, err, services, program_name, console::status_precedence::failure_first);
        // Bundles the two writers with the one report, so that every command reports into the
        // object that decides the exit status below.
        personreg_file::run_streams streams{out, err, report};
        // The status of run is noted, not returned, so that it is weighed against what the report
        // already holds: a run that gives 1 after a noted failure of 2 still ends with 2.
        report.note(run(argc, argv, envp, streams));
        return report.exit_status();
      });
}
