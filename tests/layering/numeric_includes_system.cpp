// A source of numeric/ that includes a header of system/: numeric/ computes
// in memory and makes no system call. It must not build
// (tests/layering/CMakeLists.txt); its own library's header comes first and
// is found.
#include "numeric/widths.hpp"
#include "system/system_calls.hpp"
