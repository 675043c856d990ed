#include "personreg-file/backup_name.hpp"

#include <cerrno>
#include <cstring>

#include "personreg-file/folder_of.hpp"
#include "personreg-file/text_part.hpp"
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

namespace {

constexpr const char* cannot_make = "cannot make the backup";

// The highest number of a numbered backup of one name in its folder, as
// decimal digits, compared as cp compares them: a number is a run of
// digits that does not begin with 0, between ".~" and a "~" that ends the
// name; the longer run is the higher, and of two as long the later in
// order. Kept as text, so that no number of digits overflows.
class highest_number {
 public:
  void offer(std::string_view digits) {
    if (digits.size() > sizeof text_ - digits_at - 1) {
      return;  // no name beside the data file is this long
    }
    const std::string_view held(text_ + digits_at, length_);
    if (digits.size() > length_ || (digits.size() == length_ && digits > held)) {
      std::memcpy(text_ + digits_at, digits.data(), digits.size());
      length_ = digits.size();
    }
  }
  bool any() const { return length_ != 0; }
  // The number one above it (1 when there is none), as ".~K~"; once.
  std::string_view next_suffix() {
    char* const digits = text_ + digits_at;
    std::size_t at = length_;
    while (at != 0 && digits[at - 1] == '9') {
      digits[--at] = '0';
    }
    std::size_t from = digits_at - 2;
    if (at != 0) {
      ++digits[at - 1];
    } else {
      digits[-1] = '1';  // 9...9, or none, is one digit longer
      --from;
    }
    text_[from] = '.';
    text_[from + 1] = '~';
    digits[length_] = '~';
    return {text_ + from, digits_at + length_ + 1 - from};
  }

 private:
  // ".~", room for a carry, the digits, "~".
  static constexpr std::size_t digits_at = 3;
  char text_[name_room] = {};
  std::size_t length_ = 0;
};

// The digits of `name` when it is a numbered backup of `base`
// (BASE.~K~), else empty.
std::string_view backup_number(std::string_view name, std::string_view base) {
  if (name.size() < base.size() + 4 || text_part(name, 0, base.size()) != base ||
      text_part(name, base.size(), 2) != ".~" || name.back() != '~') {
    return {};
  }
  const std::string_view digits = text_part(name, base.size() + 2, name.size() - base.size() - 3);
  if (digits.front() == '0') {
    return {};
  }
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return {};
    }
  }
  return digits;
}

// Reads the folder of `path` for the highest number of its numbered
// backups; on a failure, the folder's name is in `folder` and the failure
// names it.
failure read_numbers(const char* path, char (&folder)[name_room], highest_number& highest) {
  constexpr const char* cannot_read = "cannot read the folder";
  folder_of(path, folder);
  const char* slash = std::strrchr(path, '/');
  const std::string_view base = slash == nullptr ? path : slash + 1;
  system_floor::folder_listing listing;
  if (system_floor::open_folder(folder, listing) != 0) {
    return failure::of_error(cannot_read, folder, errno);
  }
  while (const char* name = system_floor::read_folder(listing)) {
    highest.offer(backup_number(name, base));
  }
  if (errno != 0) {
    return failure::of_error(cannot_read, folder, errno);
  }
  return {};
}

}  // namespace

backup_choice backup_name(const char* path, backup_control control, std::string_view suffix, char (&into)[name_room]) {
  into[0] = '\0';
  if (control == backup_control::none) {
    return {backup_control::none, {}};
  }
  if (control == backup_control::existing || control == backup_control::numbered) {
    highest_number highest;
    if (const failure failed = read_numbers(path, into, highest); failed.failed()) {
      return {control, failed};
    }
    if (control == backup_control::numbered || highest.any()) {
      if (!join(into, path, highest.next_suffix())) {
        into[0] = '\0';
        return {backup_control::numbered, failure::of_error(cannot_make, path, ENAMETOOLONG)};
      }
      return {backup_control::numbered, {}};
    }
    control = backup_control::simple;
  }
  if (!join(into, path, suffix)) {
    into[0] = '\0';
    return {control, failure::of_error(cannot_make, path, ENAMETOOLONG)};
  }
  return {control, {}};
}

bool replaced_backup_name(const char* path, backup_control control, std::string_view suffix, char (&into)[name_room]) {
  const backup_choice chosen = backup_name(path, control, suffix, into);
  return !chosen.failed.failed() && chosen.kind == backup_control::simple;
}

}  // namespace personreg_file
