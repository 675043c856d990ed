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
// The backup, as cp and mv --backup name it (backup_name.hpp): none (a
// link of our own, NAME.rewrite-old, removed at the end), simple (NAME with
// the suffix, "~" unless --suffix says otherwise, replaced), numbered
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
