#pragma once
// `remove N...` and `repair`: the data file rewritten by a new file.
//
// Under the register's lock on the old file, held from before the first
// byte is read until the rewrite has ended, in this order:
//   1. the checks (the record numbers; repair: a torn tail to cut);
//   2. the names a rewrite uses for itself (working_names.hpp) that one
//      which stopped left behind are removed, each with its line (only a
//      rewrite makes them, and only under this lock);
//   3. everything that can still fail is done before any name changes: the
//      backup's name is chosen, the folder opened (a descriptor limit or a
//      folder that may not be read fails here), the new file made in the
//      same folder (NAME.rewrite-new, never over a file there), given the
//      old file's owner, its ACL and user.* attributes and its permission
//      bits, written, synced and locked, and the old file given a second
//      name, NAME.rewrite-old, by link(2) (a volume without hard links is
//      refused here);
//   4. the new file is renamed over the name and the folder synced: the
//      change is durable;
//   5. only then does the old file take the backup's name (rename(2), so an
//      earlier backup of that name is replaced in one step), or, with no
//      backup, lose its second name; the folder is synced again before the
//      result line.
// The name thus always leads to a whole file: the old one until the
// rename, the new one after it. A register that waited on the lock then
// finds the name replaced and appends to the new file, as it does after any
// replacement. A rewrite splits hard links: another name of the old file
// keeps the old bytes.
//
// A failure up to step 4 leaves every name as it was: the data file, every
// earlier backup, and no new name (what was made is removed). A folder that
// cannot be synced after the rename, or an old file that cannot take the
// backup's name, has the old file renamed back over the name (the new one
// is still locked, so nothing was appended to it). After a kill at any
// point the name holds the old or the new file, every earlier backup is
// whole, and the next run removes what was left.
//
// The backup, as cp and mv --backup name it: none, simple (NAME with the
// suffix, "~" unless --suffix says otherwise, replaced), numbered
// (NAME.~K~) or existing (numbered when a numbered backup is there, else
// simple), the default.
//
// remove takes out the records with the numbers given, counted among the
// whole records that were there when it took the lock; a number that names
// none refuses the command. A torn tail stays at the end. repair cuts a
// torn tail off; a file without one is left as it is.

#include <cstddef>

#include "personreg-file/command_line.hpp"
#include "personreg-file/report.hpp"

namespace personreg_file {

struct rewrite_request {
  bool repair = false;  // else remove
  char* const* numbers = nullptr;
  std::size_t count = 0;
  backup_control backup = backup_control::existing;
  const char* suffix = "~";
};

int rewrite_data_file(const char* path, const rewrite_request& request, run_streams& streams);

}  // namespace personreg_file
