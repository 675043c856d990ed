// A probe that must not build: a report line begun by hand, which nothing
// would end.
#include "console/report.hpp"

void begin_by_hand(console::report& to) { to.begin_line(console::line_key()) << "never ended"; }
