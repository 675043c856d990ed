// The report lines: a line is written whole and its status noted exactly
// once, when the line object goes, however the code that wrote it is left;
// and the run's status follows the precedence its program gives.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/diagnostics.hpp"
#include "console/report.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "system/failure.hpp"

namespace {

using console::report_line;
using console::text_writer;
using system_floor::failure;
using system_floor::failure_kind;

// Marks where each line begins and ends, and keeps the status of each end.
class recording_report final : public console::report {
 public:
  // Hands back the report's own writer, so what a report_line streams lands between the brackets
  // in the order written.
  text_writer& begin_line(console::line_key) override { return writer_ << "["; }
  // Closes the bracket and keeps one status per end: a line ended twice would show as a second "]"
  // and an extra element in `statuses`, a line never ended as a missing one.
  void end_line(console::line_key, int status) override {
    writer_ << "]";
    statuses.push_back(status);
  }
  // Flushes before it reads, so that text the writer still holds is in the string that is
  // returned.
  std::string text() {
    writer_.flush();
    return text_;
  }
  std::vector<int> statuses;

 private:
  // Declared before the writer that fills it: members are built in declaration order and destroyed
  // in reverse, so the string outlives its writer.
  std::string text_;
  text_writer writer_{text_};
};

// A line begun, then left on one of three ways.
void write_and_leave(console::report& to, int way) {
  // A named object, so its destructor ends the line on each of the returns below; no path ends it
  // explicitly.
  report_line line(to, console::refusal_status);
  line << "begun";
  if (way == 0) {
    return;  // before the rest was written
  }
  line << ", then " << numeric::widths::int32{way};
  if (way == 1) {
    return;
  }
  line << ", then the end";
}

TEST(report_line, a_line_is_ended_once_when_it_goes_however_it_is_left) {
  const struct {
    int way;
    const char* want;
  } cases[] = {
      {0, "[begun]"},
      {1, "[begun, then 1]"},
      {2, "[begun, then 2, then the end]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // A fresh report for each case, so `statuses` must hold exactly one element however the line
    // was left.
    recording_report to;
    write_and_leave(to, c.way);
    EXPECT_EQ(to.text(), c.want);
    EXPECT_EQ(to.statuses, std::vector<int>{console::refusal_status});
  }

  recording_report to;
  // The unnamed report_line goes at the end of its full expression, so this line is closed before
  // the next begins: "[..][..]", not one bracket inside the other.
  report_line(to, console::system_failure_status) << "a line of one expression";
  report_line(to, console::unchanged_status) << "and one more";
  EXPECT_EQ(to.text(), "[a line of one expression][and one more]");
  EXPECT_EQ(to.statuses, (std::vector<int>{console::system_failure_status, console::unchanged_status}));
}

// The reason for an errno value is compared with strerror at run time, since its wording belongs
// to the C library; a failure of a kind has fixed words of its own.
TEST(report_line, a_failure_is_written_as_what_file_and_reason) {
  const struct {
    failure failed;
    std::string want;
  } cases[] = {
      {failure::of_error("cannot read", "inform.dat", ENOENT),
       std::string("[cannot read inform.dat: ") + std::strerror(ENOENT) + "]"},
      {failure::of_error("cannot write", "standard output", ENOSPC),
       std::string("[cannot write standard output: ") + std::strerror(ENOSPC) + "]"},
      {failure::of_kind("cannot open", "inform.dat", failure_kind::not_a_regular_file),
       "[cannot open inform.dat: not a regular file]"},
  };
  for (const auto& c : cases) {
    recording_report to;
    console::report_failure(to, c.failed, console::system_failure_status);
    EXPECT_EQ(to.text(), c.want);
    EXPECT_EQ(to.statuses, std::vector<int>{console::system_failure_status});
  }
}

class no_services final : public console::console_services {
 public:
  void clear_screen() override {}
  void wait_for_key() override {}
};

// A program's diagnostics over streams into strings.
struct program_streams {
  // The report is given the streams and services as constructor arguments, so it is declared last,
  // after all of them; each string likewise comes before the writer over it.
  explicit program_streams(console::status_precedence precedence)
      : report(out, in, err, services, "program", precedence) {}
  std::string out_text;
  std::string err_text;
  text_writer out{out_text};
  text_writer err{err_text};
  console::text_reader in{"", &out};
  no_services services;
  console::diagnostics report;
};

TEST(diagnostics, each_line_is_the_program_s_name_the_words_and_a_line_end) {
  program_streams run(console::status_precedence::refusal_first);
  console::diagnostics& report = run.report;
  const std::string& err_text = run.err_text;
  report_line(report, console::unchanged_status) << "one";
  {
    // The inner block keeps this line open while err_text is checked: "two" may appear there only
    // once the line object has gone.
    report_line line(report, console::unchanged_status);
    line << "two";
    EXPECT_EQ(err_text, "program: one\n") << "the second line is not ended yet";
  }
  EXPECT_EQ(err_text, "program: one\nprogram: two\n");
  EXPECT_EQ(report.exit_status(), console::unchanged_status);
}

TEST(diagnostics, the_run_keeps_the_status_its_precedence_puts_first) {
  using console::refusal_status;
  using console::status_precedence;
  using console::system_failure_status;
  using console::unchanged_status;
  // The noted statuses are applied in order. With failure_first, refusal then failure then refusal
  // gives the failure: it displaces the first refusal and the later one does not displace it. An
  // empty list leaves the status unchanged.
  const struct {
    status_precedence precedence;
    std::vector<int> noted;
    int want;
  } cases[] = {
      {status_precedence::refusal_first, {}, unchanged_status},
      {status_precedence::refusal_first,
       {unchanged_status, system_failure_status, unchanged_status},
       system_failure_status},
      {status_precedence::refusal_first, {system_failure_status, refusal_status}, refusal_status},
      {status_precedence::refusal_first, {refusal_status, system_failure_status}, refusal_status},
      {status_precedence::failure_first, {refusal_status, unchanged_status}, refusal_status},
      {status_precedence::failure_first, {system_failure_status, refusal_status}, system_failure_status},
      {status_precedence::failure_first,
       {refusal_status, system_failure_status, refusal_status},
       system_failure_status},
  };
  for (const auto& c : cases) {
    // Each case runs twice on new streams, since a report carries its status forward: a status
    // noted by a line's end must count just as one given to note() directly.
    for (const bool with_lines : {false, true}) {
      program_streams run(c.precedence);
      console::diagnostics& report = run.report;
      for (const int status : c.noted) {
        if (with_lines) {
          report_line(report, status) << "a line";
        } else {
          report.note(status);
        }
      }
      // `c` is a reference into the array, so subtracting the array's start gives the index of the
      // case.
      EXPECT_EQ(report.exit_status(), c.want) << "case " << (&c - cases) << (with_lines ? ", by lines" : ", by notes");
    }
  }
}

}  // namespace
