// A planted probe: a platform header included by a quoted name.
#include "fcntl.h"
