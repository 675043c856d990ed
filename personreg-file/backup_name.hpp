#pragma once
// The name of a rewrite's backup, as cp and mv --backup name it, and the
// names beside the data file it is made of.
//
// none: no backup (the rewrite's own second name of the old file is
// removed at the end); simple: NAME with the suffix; numbered: NAME.~K~;
// existing: numbered when a numbered backup of NAME is there, else simple.

#include <climits>
#include <cstddef>
#include <string_view>

#include "personreg-file/command_line.hpp"
#include "system/failure.hpp"

namespace personreg_file {

// The room for a name beside the data file: the longest path and a suffix.
inline constexpr std::size_t name_room = PATH_MAX + 64;

// `path` followed by `suffix` into `into`; false when it would not fit.
bool join(char (&into)[name_room], const char* path, std::string_view suffix);

// What backup_name() chose: `kind` none, simple or numbered (never
// existing), or the failure; the name is in the caller's buffer.
struct backup_choice {
  backup_control kind = backup_control::none;
  system_floor::failure failed;
};

// The backup of `path` under `control`, with `suffix` for a simple one: its
// kind, and its name in `into` (empty for none). The failure is "cannot make
// the backup" of a name that would not fit.
backup_choice backup_name(const char* path, backup_control control, std::string_view suffix, char (&into)[name_room]);

// The name, into `into`, of the file that the backup of a rewrite of
// `path` would replace if it ran now: the simple backup's (as `control`
// decides it, an existing backup included). False when the backup would
// replace none: none, a numbered backup, which takes a name not taken, or
// a name that cannot be told (the rewrite itself then says why).
bool replaced_backup_name(const char* path, backup_control control, std::string_view suffix, char (&into)[name_room]);

}  // namespace personreg_file
