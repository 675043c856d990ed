#include "personreg-file/backup_name.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "numeric/decimal_text.hpp"
#include "system/system_calls.hpp"

namespace personreg_file {

using system_floor::failure;

bool join(char (&into)[name_room], const char* path, std::string_view suffix) {
  const std::size_t length = std::strlen(path);
  if (length + suffix.size() >= name_room) {
    return false;
  }
  std::memcpy(into, path, length);
  std::memcpy(into + length, suffix.data(), suffix.size());
  into[length + suffix.size()] = '\0';
  return true;
}

void folder_of(const char* path, char (&into)[name_room]) {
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

namespace {

constexpr const char* cannot_make = "cannot make the backup";

bool numbered_backup_name(const char* path, std::uint64_t k, char (&into)[name_room]) {
  char suffix[2 + numeric::wide_decimal_room + 1] = ".~";
  char* end = numeric::put_decimal(suffix + 2, k);
  *end++ = '~';
  return join(into, path, std::string_view(suffix, static_cast<std::size_t>(end - suffix)));
}

bool taken(const char* name) {
  system_floor::file_identity identity{};
  return system_floor::identify_path(name, identity) == 0;
}

}  // namespace

backup_choice backup_name(const char* path, backup_control control, std::string_view suffix,
                          char (&into)[name_room]) {
  into[0] = '\0';
  if (control == backup_control::none) {
    return {backup_control::none, {}};
  }
  if (control == backup_control::existing) {
    control = numbered_backup_name(path, 1, into) && taken(into) ? backup_control::numbered : backup_control::simple;
  }
  if (control == backup_control::numbered) {
    for (std::uint64_t k = 1;; ++k) {
      if (!numbered_backup_name(path, k, into)) {
        return {control, failure::of_error(cannot_make, path, ENAMETOOLONG)};
      }
      if (!taken(into)) {
        return {control, {}};
      }
    }
  }
  if (!join(into, path, suffix)) {
    return {control, failure::of_error(cannot_make, path, ENAMETOOLONG)};
  }
  return {control, {}};
}

}  // namespace personreg_file
