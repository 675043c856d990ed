// A planted probe: a header of sys/, with blanks around the hash.
  #  include <sys/stat.h>
