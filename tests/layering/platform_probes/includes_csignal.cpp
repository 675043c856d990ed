// A planted probe: the C++ name of the signal header.
#include <csignal>
