// A source of the register that includes a header of the calculator, the
// program beside it. It must not build (tests/layering/CMakeLists.txt); its
// own library's header comes first and is found.
#include "complexcalc/complex.hpp"
#include "personreg/person.hpp"
