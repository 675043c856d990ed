// A source of the register that includes a header of its companion program,
// which is built on the register. It must not build
// (tests/layering/CMakeLists.txt); its own library's header comes first and
// is found.
#include "personreg-file/name_text.hpp"
#include "personreg/person.hpp"
