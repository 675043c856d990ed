// A probe that must not build: a report line ended by hand, a second time
// after its report_line ends it.
#include "console/report.hpp"

void end_by_hand(console::report& to) {
  { console::report_line(to, console::refusal_status) << "once"; }
  to.end_line(console::line_key(), console::refusal_status);
}
