// A source of system/ that includes a header of numeric/: the floor stands
// beside numeric/, on nothing of the project. It must not build
// (tests/layering/CMakeLists.txt); its own library's header is found.
#include "numeric/widths.hpp"
#include "system/system_calls.hpp"
