#pragma once
// The folder a file's name is in, as a name that opens it: "." for a name
// without a slash, "/" for one just below the root.

#include <cstddef>
#include <cstring>

namespace personreg_file {

// Writes the folder of `path` into `into`, which holds at least
// strlen(path) + 2 bytes.
inline void folder_of(const char* path, char* into) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    into[0] = '.';
    into[1] = '\0';
    return;
  }
  const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(into, path, length);
  into[length] = '\0';
}

}  // namespace personreg_file
