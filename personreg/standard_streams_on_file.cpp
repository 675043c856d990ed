#include "personreg/standard_streams_on_file.hpp"

#include "system/system_calls.hpp"

namespace personreg {

standard_streams_on_file standard_streams_on(const char* path) {
  system_floor::file_identity file{};
  if (system_floor::identify_path(path, file) != 0) {
    return {};
  }
  const auto is_file = [&file](int fd) {
    system_floor::file_identity identity{};
    return system_floor::identify_open_file(fd, identity) == 0 && identity == file;
  };
  return {is_file(1), is_file(2)};
}

}  // namespace personreg
