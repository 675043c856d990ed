#pragma once
// The extended attributes a rewrite gives its new file from the old one:
// the access ACL (system.posix_acl_access) and every user.* attribute, so
// that the new file is read and written by whom the old one was, and keeps
// what its users noted on it. A file system that keeps none has none to
// carry. Other name spaces are not carried: security.* (a label the system
// gives each new file itself), trusted.* (root's alone), and a default ACL,
// which only a folder has.

#include "system/failure.hpp"

namespace personreg_file {

// Copies the attributes above from the file open on `from` (`from_name`) to
// the one open on `to` (`to_name`). The failure names the file: "cannot
// read the extended attributes of" the old one, "cannot give the old file's
// extended attributes to" the new one.
system_floor::failure carry_extended_attributes(int from, const char* from_name, int to, const char* to_name);

}  // namespace personreg_file
