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
#include "personreg-file/report.hpp"
#include "personreg-file/rewrite.hpp"

namespace {

constexpr const char* program_name = "personreg-file";

// The program clears no screen and waits for no key.
class no_console_services final : public console::console_services {
 public:
  explicit no_console_services(console::text_writer& /*out*/) {}
  void clear_screen() override {}
  void wait_for_key() override {}
};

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
    "  repair                     cut a torn tail back to the last whole record\n"
    "  create                     make an empty data file\n"
    "\n"
    "Options:\n"
    "      --file=PATH            the data file (default: inform.dat)\n"
    "      --format=FORMAT        text, csv or json (list); csv or json (import)\n"
    "  -b, --backup[=CONTROL]     how remove and repair keep the old file:\n"
    "                             none, simple, numbered or existing (default)\n"
    "  -S, --suffix=SUFFIX        the simple backup's suffix (default: ~)\n"
    "  -h, --help                 show this help and exit\n"
    "      --version              show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 findings or refused, 2 failure.\n"
    "See personreg-file(1).\n";

int run(int argc, char** argv, personreg_file::run_streams& streams) {
  using personreg_file::command_kind;
  personreg_file::command_line line;
  personreg_file::usage_problem problem;
  if (!personreg_file::read_command_line(argc, argv, line, problem)) {
    {
      console::report_line text(streams.report, personreg_file::system_failure_status);
      text << problem.what;
      if (problem.argument != nullptr) {
        text << " '" << problem.argument << "'";
      }
    }
    streams.err << "Try 'personreg-file --help' for more information.\n";
    streams.err.flush();
    return personreg_file::system_failure_status;
  }
  if (line.help) {
    streams.out << help_text;
    return personreg_file::unchanged_status;
  }
  if (line.version) {
    streams.out << "personreg-file " << personreg_file::program_version << "\n";
    return personreg_file::unchanged_status;
  }
  const bool takes_operands =
      line.command == command_kind::add || line.command == command_kind::import || line.command == command_kind::remove;
  if (!takes_operands && line.operand_count != 0) {
    console::report_line(streams.report, personreg_file::system_failure_status)
        << "the command takes no argument: '" << line.operands[0] << "' (Try 'personreg-file --help')";
    return personreg_file::system_failure_status;
  }
  switch (line.command) {
    case command_kind::list:
      return personreg_file::list_records(line.file, line.format, streams);
    case command_kind::check:
      return personreg_file::check_records(line.file, streams);
    case command_kind::add:
      return personreg_file::add_person(line.file, line.operands, line.operand_count, streams);
    case command_kind::import:
      if (line.operand_count != 1) {
        console::report_line(streams.report, personreg_file::system_failure_status)
            << "import takes one FILE, or - for standard input (Try 'personreg-file --help')";
        return personreg_file::system_failure_status;
      }
      return personreg_file::import_persons(line.file, line.operands[0], line.format_given, line.format, streams);
    case command_kind::remove:
    case command_kind::repair: {
      if (line.command == command_kind::remove && line.operand_count == 0) {
        console::report_line(streams.report, personreg_file::system_failure_status)
            << "remove takes the numbers of the records (Try 'personreg-file --help')";
        return personreg_file::system_failure_status;
      }
      personreg_file::rewrite_request request;
      request.repair = line.command == command_kind::repair;
      request.numbers = line.operands;
      request.count = line.operand_count;
      request.backup = line.backup;
      request.suffix = line.suffix;
      return personreg_file::rewrite_data_file(line.file, request, streams);
    }
    case command_kind::create:
      return personreg_file::create_data_file(line.file, streams);
    case command_kind::none:
      break;
  }
  return personreg_file::system_failure_status;
}

}  // namespace

int main(int argc, char** argv) {
  return console::run_on_console<no_console_services>([argc, argv](console::text_reader& in, console::text_writer& out,
                                                                   console::text_writer& err,
                                                                   no_console_services& services) {
    // The streams' buffers first: a run that cannot have them ends here,
    // before any file is touched, not with a change made and unreported.
    out.take_buffer_now();
    err.take_buffer_now();
    // 2 over 1 over 0, as the manual page says: a failure of the system
    // (a standard output that could not be written) outweighs findings.
    console::diagnostics report(out, in, err, services, program_name, console::status_precedence::failure_first);
    personreg_file::run_streams streams{out, err, report};
    report.note(run(argc, argv, streams));
    return report.exit_status();
  });
}
