// The name a rewrite gives its backup, held against the names cp
// --backup=CONTROL --force SOURCE NAME makes (coreutils 9.1), recorded in
// the table so that the test needs no cp: for each row the folder held the
// data file and the names listed, and cp made the backup named.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "personreg-file/backup_name.hpp"
#include "tests/support/files.hpp"

namespace {

using personreg_file::backup_control;
using test_support::temporary_directory;
using test_support::write_file;

// Builds a number longer than any integer type can hold. Thirty nines stand against the 20 digits
// of 2^64, so the row that uses them passes only if numbers are compared and raised as digit
// strings.
std::string nines(std::size_t count) { return std::string(count, '9'); }

// One row: the control asked for, the folder's names, and the result. The kind differs from the
// control only for existing, which settles on numbered or simple by what it finds there.
struct naming_case {
  const char* why;
  backup_control control;
  std::vector<std::string> there;  // beside inform.dat
  // Empty means that no backup is made, and the name handed back must then be the empty string.
  std::string backup;              // what cp names the backup
  backup_control kind;
};

TEST(backup_name, is_the_name_cp_gives_the_backup) {
  using enum backup_control;
  const std::string far = "inform.dat.~" + nines(30) + "~";
  // Each row puts one rule to the test. With .~99~ and .~100~ there, text order would put 99
  // highest and give .~100~, which is taken; numeric order gives .~101~.
  const std::vector<naming_case> cases = {
      {"numbered with none there begins at 1", numbered, {}, "inform.dat.~1~", numbered},
      {"numbered goes one above the highest, not into a gap", numbered, {"inform.dat.~2~"}, "inform.dat.~3~", numbered},
      {"a gap below the highest stays", numbered, {"inform.dat.~1~", "inform.dat.~3~"}, "inform.dat.~4~", numbered},
      {"numbers compare as numbers, not as text",
       numbered,
       {"inform.dat.~99~", "inform.dat.~100~"},
       "inform.dat.~101~",
       numbered},
      {"9 carries into a longer number", numbered, {"inform.dat.~9~"}, "inform.dat.~10~", numbered},
      {"a leading zero is no number", numbered, {"inform.dat.~01~", "inform.dat.~0010~"}, "inform.dat.~1~", numbered},
      {"0 alone is no number", numbered, {"inform.dat.~0~"}, "inform.dat.~1~", numbered},
      {"digits only between .~ and ~",
       numbered,
       {"inform.dat.~12a~", "inform.dat.~-1~", "inform.dat.~+1~", "inform.dat.~~", "inform.dat.~5", "inform.dat.~5~~",
        "inform.dat.~5~.x"},
       "inform.dat.~1~",
       numbered},
      {"no overflow at 2^64",
       numbered,
       {"inform.dat.~18446744073709551615~"},
       "inform.dat.~18446744073709551616~",
       numbered},
      {"no overflow past any width", numbered, {far}, "inform.dat.~1" + std::string(30, '0') + "~", numbered},
      {"another name's backups do not count",
       numbered,
       {"other.dat.~5~", "inform.da.~6~", "xinform.dat.~7~"},
       "inform.dat.~1~",
       numbered},
      {"existing with none there is simple", existing, {}, "inform.dat~", simple},
      {"existing goes numbered on any number, not only 1", existing, {"inform.dat.~2~"}, "inform.dat.~3~", numbered},
      {"existing with .~1~ there", existing, {"inform.dat.~1~"}, "inform.dat.~2~", numbered},
      {"existing: a simple backup there is no number", existing, {"inform.dat~"}, "inform.dat~", simple},
      {"existing: a leading zero is no numbered backup", existing, {"inform.dat.~01~"}, "inform.dat~", simple},
      {"existing: no digits is no numbered backup", existing, {"inform.dat.~12a~"}, "inform.dat~", simple},
      {"simple never looks at the numbers", simple, {"inform.dat.~4~"}, "inform.dat~", simple},
      {"none makes no backup", none, {"inform.dat.~4~"}, "", none},
  };
  for (const naming_case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh folder for each row: names left from an earlier row would count as backups and raise
    // the next number.
    temporary_directory dir;
    write_file(dir.file("inform.dat"), "");
    for (const std::string& name : c.there) {
      write_file(dir.file(name), "older");
    }
    // The caller owns the room for the name; backup_name fills it and returns the kind and any
    // failure beside it.
    char name[personreg_file::name_room];
    const std::string path = dir.file("inform.dat");
    const personreg_file::backup_choice chosen = personreg_file::backup_name(path.c_str(), c.control, "~", name);
    EXPECT_FALSE(chosen.failed.failed());
    EXPECT_EQ(chosen.kind, c.kind);
    // Both sides are full paths, since the backup's name keeps the folder of the path given. The
    // right side is a std::string, so the array is compared by its text and not by its address.
    EXPECT_EQ(name, c.backup.empty() ? "" : dir.file(c.backup));
  }
}

// Anything at a numbered name counts, whatever it is, as for cp: a folder, a
// link that leads nowhere.
TEST(backup_name, counts_every_kind_of_file_at_a_numbered_name_and_only_in_the_data_file_s_folder) {
  temporary_directory dir;
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
  write_file(dir.file("sub/inform.dat"), "");
  ASSERT_EQ(::mkdir(dir.file("sub/inform.dat.~7~").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("sub/inform.dat.~8~").c_str()), 0);
  // This one lies in the parent folder. Were it counted, the answer would be 21.
  write_file(dir.file("inform.dat.~20~"), "another folder's");
  char name[personreg_file::name_room];
  const std::string path = dir.file("sub/inform.dat");
  const personreg_file::backup_choice chosen =
      personreg_file::backup_name(path.c_str(), backup_control::existing, "~", name);
  EXPECT_FALSE(chosen.failed.failed());
  // The link at 8 is the highest in the data file's folder, so 9 follows. A look that followed the
  // link would find nothing there and give 8 after the folder at 7; passing over both would give
  // the simple name.
  EXPECT_EQ(name, dir.file("sub/inform.dat.~9~"));
}

}  // namespace
