#pragma once
// `remove N...` and `repair`: the data file rewritten by a new file.
//
// Under the register's lock on the old file, held from before the first
// byte is read until the new file is at the name, the new file is made in
// the same folder (NAME.rewrite-new, never over a file there), written,
// synced, given the old file's permission bits and locked; the old file
// gets a second name, its backup, by link(2), and only then is the new file
// renamed over the name and the folder synced. The name thus always leads
// to a whole file: the old one until the rename, the new one after it. A
// register that waited on the lock then finds the name replaced and
// appends to the new file, as it does after any replacement.
//
// A failure before the rename leaves the old file as it was, at its name,
// and removes the new one. A folder that cannot be synced after the rename
// has the old file renamed back (the new one is still locked, so nothing
// was appended to it).
//
// The backup, as cp and mv --backup name it: none (a link of our own,
// NAME.rewrite-old, removed at the end), simple (NAME with the suffix, "~"
// unless --suffix says otherwise, replaced), numbered (NAME.~K~, the first
// K not taken) or existing (numbered when NAME.~1~ is there, else simple),
// the default.
//
// remove takes out the records with the numbers given, counted among the
// whole records that were there when it took the lock; a number that names
// none refuses the command. A torn tail stays at the end. repair cuts a
// torn tail off; a file without one is left as it is.

#include <climits>
#include <cstddef>

#include "personreg-file/command_line.hpp"
#include "personreg-file/report.hpp"

namespace personreg_file {

// Room for a name beside the data file: the data file's with a suffix.
constexpr std::size_t name_room = PATH_MAX + 64;

struct rewrite_request {
  bool repair = false;  // else remove
  char* const* numbers = nullptr;
  std::size_t count = 0;
  backup_control backup = backup_control::existing;
  const char* suffix = "~";
};

// The name, into `into`, of the file that the backup of a rewrite of
// `path` would replace if it ran now: the simple backup's (as `backup`
// decides it, an existing backup included). False when the backup would
// replace none: none, or a numbered backup, which takes a name not taken.
bool replaced_backup_name(const char* path, backup_control backup, const char* suffix, char (&into)[name_room]);

int rewrite_data_file(const char* path, const rewrite_request& request, run_streams& streams);

}  // namespace personreg_file
