// A planted probe: a header of sys/, with blanks around the hash (kept
// so: the house style would close them up).
// clang-format off
  #  include <sys/stat.h>
// clang-format on
