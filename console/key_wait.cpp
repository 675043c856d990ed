#include "key_wait.hpp"

namespace console {

void wait_for_key_press() {}

}  // namespace console
