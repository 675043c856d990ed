// A planted probe: a platform header included above the floor.
#include <unistd.h>
