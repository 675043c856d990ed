// A source of system/, the floor, that includes a header of console/, the
// layer above it. It must not build (tests/layering/CMakeLists.txt); its
// own library's header is found.
#include "console/text_writer.hpp"
#include "system/system_calls.hpp"
