/*
 * Copies the access ACL and user attributes from one open file to another. It asks for the size of
 * the name list, fetches the list, then walks its null-terminated names and reads and sets each
 * value that carried() accepts. The first failure ends the copy, and attributes already set stay
 * on the new file.
 */
#include "personreg-file/extended_attributes.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "system/system_calls.hpp"

namespace personreg_file {

using system_floor::failure;

namespace {

constexpr const char* cannot_read = "cannot read the extended attributes of";
constexpr const char* cannot_give = "cannot give the old file's extended attributes to";

// substr() clips at the end, so names shorter than five characters are merely unequal.
bool carried(std::string_view name) { return name == "system.posix_acl_access" || name.substr(0, 5) == "user."; }

// Room from malloc, given back when it goes.
class room {
 public:
  room() = default;
  ~room() { std::free(bytes_); }
  room(const room&) = delete;
  room& operator=(const room&) = delete;
  // At least `size` bytes (one at least), or null when there is no memory.
  char* at_least(std::size_t size) {
    // Growing discards the old bytes instead of copying them, so earlier pointers become invalid.
    // A size of zero still gets one byte, which leaves null to mean no memory.
    if (size > size_ || bytes_ == nullptr) {
      std::free(bytes_);
      size_ = size == 0 ? 1 : size;
      bytes_ = static_cast<char*>(std::malloc(size_));
    }
    return bytes_;
  }

 private:
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

failure carry_extended_attributes(int from, const char* from_name, int to, const char* to_name) {
  // A null buffer of size 0 asks only for the length needed.
  const system_floor::byte_count needed = system_floor::list_extended_attributes(from, nullptr, 0);
  if (needed < 0) {
    // ENOTSUP means the file system keeps no attributes, which counts as success.
    return errno == ENOTSUP ? failure{} : failure::of_error(cannot_read, from_name, errno);
  }
  if (needed == 0) {
    return {};  // the common case: one call, nothing to carry
  }
  room names;
  char* const list = names.at_least(static_cast<std::size_t>(needed));
  if (list == nullptr) {
    return failure::of_error(cannot_read, from_name, ENOMEM);
  }
  const system_floor::byte_count listed =
      system_floor::list_extended_attributes(from, list, static_cast<std::size_t>(needed));
  if (listed < 0) {
    return failure::of_error(cannot_read, from_name, errno);
  }
  room values;
  // Bounded by `listed`, not `needed`, since the list may have shrunk between the calls.
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
    const char* const name = list + at;
    const void* const end = std::memchr(name, '\0', static_cast<std::size_t>(listed) - at);
    if (end == nullptr) {
      break;  // a list the system cut short: no whole name is left
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - name);
    // Moved on before the checks, so that each `continue` reaches the next name.
    at += length + 1;
    if (!carried(std::string_view(name, length))) {
      continue;
    }
    const system_floor::byte_count size = system_floor::get_extended_attribute(from, name, nullptr, 0);
    if (size < 0 && errno == ENODATA) {
      continue;  // taken away since the list was made
    }
    if (size < 0) {
      return failure::of_error(cannot_read, from_name, errno);
    }
    char* const value = values.at_least(static_cast<std::size_t>(size));
    if (value == nullptr) {
      return failure::of_error(cannot_read, from_name, ENOMEM);
    }
    const system_floor::byte_count got =
        system_floor::get_extended_attribute(from, name, value, static_cast<std::size_t>(size));
    if (got < 0) {
      return failure::of_error(cannot_read, from_name, errno);
    }
    // Sets `got` bytes, as the value may be shorter than first measured.
    if (system_floor::set_extended_attribute(to, name, value, static_cast<std::size_t>(got)) != 0) {
      return failure::of_error(cannot_give, to_name, errno);
    }
  }
  return {};
}

}  // namespace personreg_file
