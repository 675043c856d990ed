#pragma once
// `remove`, `repair`, `set` and `import`: the data file rewritten by a new file.
//
// Under the register's lock on the old file, held from before the first
// byte is read until the rewrite has ended, in this order:
//   1. the checks (the record numbers; repair: a torn tail to cut; import:
//      no torn tail, the register's count);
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
// The backup, as cp and mv --backup name it (backup_name.hpp): none (the
// old file's second name removed at the end), simple (NAME with the
// suffix, "~" unless --suffix says otherwise, replaced), numbered
// (NAME.~K~, K one above the highest there) or existing (numbered when a
// numbered backup is there, else simple), the default.
//
// remove takes out the records with the numbers given, counted among the
// whole records that were there when it took the lock; a number that names
// none refuses the command. A torn tail stays at the end. repair cuts a
// torn tail off; a file without one is left as it is. set changes fields of
// the one record numbered (counted as remove counts), in its place; a torn
// tail stays. import puts new records after the old file's bytes, all of
// them in one write, and makes no backup, whatever the options: the old
// file is the start of the new one. It refuses a file with a torn tail
// (the records would be read out of step) and, unless told otherwise, a
// file it would take past the records the register counts.

#include <climits>
#include <cstddef>

#include "personreg-file/command_line.hpp"
#include "personreg-file/report.hpp"
#include "personreg/record_bytes.hpp"

namespace personreg_file {

struct record_edit;

enum class rewrite_kind { remove, repair, set, import };

struct rewrite_request {
  rewrite_kind kind = rewrite_kind::remove;
  // remove: the numbers as given; set: its one number.
  char* const* numbers = nullptr;
  std::size_t count = 0;
  const record_edit* edit = nullptr;  // set
  // import: the records added, and whether the file may pass the count.
  const personreg::record_bytes* added = nullptr;
  std::size_t added_count = 0;
  bool past_count = false;
  backup_control backup = backup_control::existing;
  const char* suffix = "~";
};

int rewrite_data_file(const char* path, const rewrite_request& request, run_streams& streams);

}  // namespace personreg_file
