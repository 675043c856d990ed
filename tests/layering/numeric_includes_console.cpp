// A source of numeric/ that includes a header of console/, the library above
// it. It must not build (tests/layering/CMakeLists.txt); its own library's
// header comes first and is found.
#include "console/text_writer.hpp"
#include "numeric/widths.hpp"
