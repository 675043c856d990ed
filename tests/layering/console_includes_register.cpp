// A source of console/ that includes a header of the register, a program
// above it. It must not build (tests/layering/CMakeLists.txt); its own
// library's header comes first and is found.
#include "console/text_writer.hpp"
#include "personreg/person.hpp"
