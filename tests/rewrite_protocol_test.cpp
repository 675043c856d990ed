// The steps of personreg-file's rewrite (remove, repair, set and import),
// through the test-only build's fault seam: what is made durable before
// what, every name as it was after a failure, the leftovers of a rewrite
// that stopped, what the new file keeps of the old one, and a kill at every
// system call of each command that rewrites, under each kind of backup.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/fault_plan.hpp"
#include "tests/support/files.hpp"
#include "tests/support/register_records.hpp"
#include "tests/support/run_conditions.hpp"
#include "tests/support/spawn.hpp"

namespace {

using test_support::read_file;
using test_support::recorded_call;
using test_support::run_result;
using test_support::temporary_directory;
using test_support::write_file;

// The record of a run's calls, beside the files it works on.
constexpr const char* record_name = "calls";

const std::string ann = test_support::record({"Ann", 1, 1, 1, 1990});
const std::string bob = test_support::record({"Bob", 2, 2, 2, 1990});
const std::string cy = test_support::record({"Cy", 3, 3, 3, 1990});
const std::string three = ann + bob + cy;

struct seam_run {
  run_result result;
  std::vector<recorded_call> calls;
};

struct run_options {
  std::string plan{};
  std::vector<test_support::resource_limit> limits{};
  bool as_nobody = false;
};

seam_run run_seam(const temporary_directory& dir, const std::vector<std::string>& arguments,
                  const run_options& options = {}) {
  const std::string record = dir.file(record_name);
  std::filesystem::remove(record);
  std::vector<std::string> argv = {"/usr/bin/env", std::string(test_support::plan_variable) + "=" + options.plan,
                                   std::string(test_support::record_variable) + "=" + record,
                                   FAULT_SEAM_PERSONREG_FILE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  seam_run run;
  run.result = test_support::run_program({.argv = argv,
                                          .working_directory = dir.path(),
                                          .limits = options.limits,
                                          .as_nobody = options.as_nobody,
                                          .time_limit = test_support::milliseconds(60'000)});
  run.calls = test_support::read_call_record(record);
  return run;
}

// Every name in the folder with its bytes, the record of the calls left out.
std::map<std::string, std::string> names_in(const temporary_directory& dir) {
  std::map<std::string, std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = item.path().filename().string();
    if (name != record_name) {
      names[name] = item.is_directory() ? std::string("(a folder)") : read_file(item.path().string());
    }
  }
  return names;
}

void put_names(const temporary_directory& dir, const std::map<std::string, std::string>& names) {
  for (const auto& [name, bytes] : names) {
    write_file(dir.file(name), bytes);
  }
}

std::string described(const std::map<std::string, std::string>& names) {
  std::string text;
  for (const auto& [name, bytes] : names) {
    text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
  }
  return text;
}

// The number (from 1) of the `nth` call of `entry` whose path is `path` (any
// path when empty) after call number `after`, or 0.
std::size_t call_of(const std::vector<recorded_call>& calls, const std::string& entry, const std::string& path = "",
                    int nth = 1, std::size_t after = 0) {
  for (std::size_t k = after; k < calls.size(); ++k) {
    if (calls[k].entry == entry && (path.empty() || calls[k].path == path) && --nth == 0) {
      return k + 1;
    }
  }
  return 0;
}

std::string last_line(const std::string& text) {
  const std::size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---------------------------------------------------------------------------
// A failure leaves every name as it was

TEST(rewrite_protocol, a_failed_rewrite_leaves_the_data_file_every_earlier_backup_and_no_leftover) {
  const std::map<std::string, std::string> before = {{"inform.dat", three}, {"inform.dat~", "PREV\n"}};
  // The plan, from the calls of the same run without a fault.
  using planner = std::function<std::string(const std::vector<recorded_call>&)>;
  const auto fail_at = [](std::string entry, std::string path, int error, int nth = 1) -> planner {
    return [=](const std::vector<recorded_call>& calls) {
      const std::size_t call = call_of(calls, entry, path, nth);
      return call == 0 ? std::string("no call") : test_support::fail_call(call, error);
    };
  };
  const std::string line = "personreg-file: inform.dat: ";
  struct failure_case {
    const char* why;
    planner plan;
    std::vector<test_support::resource_limit> limits;
    bool folder_closed_to_reading;
    std::string last_line;  // empty: any line that ends "; nothing was changed"
  };
  const std::vector<failure_case> cases = {
      {"five descriptors: the folder is opened before any name is made, so the new file is what cannot be",
       nullptr,
       {test_support::fixed_limit(RLIMIT_NOFILE, 5)},
       false,
       line + "cannot create inform.dat.rewrite-new: " + std::strerror(EMFILE) + "; nothing was changed"},
      {"the folder cannot be opened", fail_at("open_directory", ".", EIO), {}, false, ""},
      {"a folder its user may not read, before any name is made", nullptr, {}, true, ""},
      {"the rename over the name fails: the old file's second name goes, the earlier backup was never touched",
       fail_at("rename_file", "inform.dat", EIO),
       {},
       false,
       line + "cannot rename over the name inform.dat.rewrite-new: " + std::strerror(EIO) + "; nothing was changed"},
      {"the folder's sync after the swap fails: the swap is taken back before the backup is touched",
       fail_at("sync_file", "", EIO, 2),
       {},
       false,
       line + "cannot sync the folder .: " + std::strerror(EIO) +
           "; the old file is back at the name, nothing was changed"},
      {"the old file cannot take the backup's name: the swap is taken back",
       fail_at("rename_file", "inform.dat~", ENOSPC),
       {},
       false,
       line + "cannot make the backup inform.dat~: " + std::strerror(ENOSPC) +
           "; the old file is back at the name, nothing was changed"},
      {"a volume without hard links (vfat: EPERM) is refused before any name changes",
       fail_at("link_file", "inform.dat.rewrite-old", EPERM),
       {},
       false,
       line + "the volume takes no hard links (inform.dat.rewrite-old: " + std::strerror(EPERM) +
           "), which a rewrite needs; nothing was changed"},
      {"a volume without hard links (EOPNOTSUPP)",
       fail_at("link_file", "inform.dat.rewrite-old", EOPNOTSUPP),
       {},
       false,
       line + "the volume takes no hard links (inform.dat.rewrite-old: " + std::strerror(EOPNOTSUPP) +
           "), which a rewrite needs; nothing was changed"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.why);
    run_options options{.limits = c.limits, .as_nobody = c.folder_closed_to_reading};
    if (c.folder_closed_to_reading && !test_support::why_no_other_user().empty()) {
      std::cout << "[  NOTE    ] left out: " << c.why << ": " << test_support::why_no_other_user() << "\n";
      continue;
    }
    if (!c.limits.empty() && test_support::runs_under_sanitizer) {
      // The type check of a virtual call opens a file of the runtime's own.
      std::cout << "[  NOTE    ] left out: " << c.why << ": the sanitizers' runtime needs descriptors of its own\n";
      continue;
    }
    if (c.plan) {
      temporary_directory clean;
      put_names(clean, before);
      const seam_run run = run_seam(clean, {"remove", "1"});
      ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
      options.plan = c.plan(run.calls);
    }
    temporary_directory dir;
    put_names(dir, before);
    if (c.folder_closed_to_reading) {
      // The data file the user's own, so that only the folder stands in the
      // way; the folder theirs to make names in, not to read.
      const struct passwd* user = ::getpwnam("nobody");
      ASSERT_NE(user, nullptr);
      ASSERT_EQ(::chown(dir.file("inform.dat").c_str(), user->pw_uid, user->pw_gid), 0);
      ASSERT_EQ(::chmod(dir.path().c_str(), 0333), 0);
    }
    const seam_run run = run_seam(dir, {"remove", "1"}, options);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    EXPECT_EQ(run.result.exit_status, 2) << run.result.err;
    if (c.last_line.empty()) {
      EXPECT_TRUE(ends_with(run.result.err, "; nothing was changed\n")) << run.result.err;
    } else {
      EXPECT_EQ(last_line(run.result.err), c.last_line);
    }
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(names_in(dir), before) << described(names_in(dir));
  }
}

// ---------------------------------------------------------------------------
// The names a rewrite that stopped left behind

TEST(rewrite_protocol, a_rewrite_removes_the_working_names_a_stopped_one_left_and_is_not_blocked_by_them) {
  const std::string removed_old =
      "personreg-file: inform.dat: removed inform.dat.rewrite-old, left by a rewrite that did not end\n";
  const std::string removed_new =
      "personreg-file: inform.dat: removed inform.dat.rewrite-new, left by a rewrite that did not end\n";
  struct leftover_case {
    const char* why;
    std::vector<std::string> arguments;
    std::string before;                       // at the name
    std::map<std::string, std::string> left;  // beside it
    std::string err;
    std::string after;  // at the name
  };
  const std::vector<leftover_case> cases = {
      {"--backup=none, the old file's second name left",
       {"--backup=none", "remove", "1"},
       three,
       {{"inform.dat.rewrite-old", three}},
       removed_old,
       bob + cy},
      {"simple, a stale second name left",
       {"--backup=simple", "remove", "1"},
       three,
       {{"inform.dat.rewrite-old", "stale"}},
       removed_old,
       bob + cy},
      {"existing (the default), both names left",
       {"remove", "1"},
       three,
       {{"inform.dat.rewrite-new", "half"}, {"inform.dat.rewrite-old", three}},
       removed_new + removed_old,
       bob + cy},
      {"numbered, both names left",
       {"--backup=numbered", "repair"},
       three + "torn",
       {{"inform.dat.rewrite-new", "half"}, {"inform.dat.rewrite-old", three}},
       removed_new + removed_old,
       three},
      {"repair with nothing to cut still removes them",
       {"repair"},
       three,
       {{"inform.dat.rewrite-old", three}},
       removed_old,
       three},
  };
  for (const leftover_case& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    write_file(dir.file("inform.dat"), c.before);
    put_names(dir, c.left);
    const seam_run run = run_seam(dir, c.arguments);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, c.err);
    EXPECT_EQ(read_file(dir.file("inform.dat")), c.after);
    EXPECT_FALSE(test_support::file_exists(dir.file("inform.dat.rewrite-new")));
    EXPECT_FALSE(test_support::file_exists(dir.file("inform.dat.rewrite-old")));
  }
  // One that cannot be removed (a folder at the name) stops the rewrite
  // before anything is made.
  temporary_directory dir;
  write_file(dir.file("inform.dat"), three);
  ASSERT_EQ(::mkdir(dir.file("inform.dat.rewrite-old").c_str(), 0700), 0);
  const auto before = names_in(dir);
  const seam_run run = run_seam(dir, {"remove", "1"});
  EXPECT_EQ(run.result.exit_status, 2);
  EXPECT_TRUE(ends_with(run.result.err, "; nothing was changed\n")) << run.result.err;
  EXPECT_EQ(names_in(dir), before);
}

// ---------------------------------------------------------------------------
// What is durable before the run reports success

// A walk of single faults cannot see a call that is missing: the order of
// the calls of a clean run is checked instead. The new file's bytes are
// synced before its name leads to them; each change of a name in the folder
// (the swap, the backup's name, the end of the old file's second name) is
// followed by a sync of the folder before the result line is written.
TEST(rewrite_protocol, the_new_file_and_every_name_changed_are_synced_before_the_result_line) {
  struct order_case {
    std::vector<std::string> arguments;
    std::string backup_entry;  // the call that gives the old file its last name
    std::string backup_path;
  };
  const std::vector<order_case> cases = {
      {{"--backup=none", "remove", "2"}, "unlink_file", "inform.dat.rewrite-old"},
      {{"--backup=simple", "remove", "2"}, "rename_file", "inform.dat~"},
      {{"--backup=numbered", "remove", "2"}, "rename_file", "inform.dat.~1~"},
      {{"repair"}, "rename_file", "inform.dat~"},
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    temporary_directory dir;
    write_file(dir.file("inform.dat"), three + "torn");
    const seam_run run = run_seam(dir, c.arguments);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    const std::vector<recorded_call>& calls = run.calls;
    const std::size_t owner = call_of(calls, "set_owner");
    ASSERT_NE(owner, 0u);
    const int new_fd = calls[owner - 1].fd;
    const std::size_t swap = call_of(calls, "rename_file", "inform.dat");
    // The second name of the old file is looked for under the lock first.
    const std::size_t backup = call_of(calls, c.backup_entry, c.backup_path, 1, swap);
    std::size_t result_line = 0;
    std::size_t last_write = 0;
    std::vector<std::size_t> new_syncs;
    std::vector<std::size_t> folder_syncs;
    for (std::size_t k = 1; k <= calls.size(); ++k) {
      const recorded_call& call = calls[k - 1];
      if (call.entry == "write" && call.fd == 1 && result_line == 0) {
        result_line = k;
      } else if (call.entry == "write" && call.fd == new_fd) {
        last_write = k;
      } else if (call.entry == "sync_file") {
        (call.fd == new_fd ? new_syncs : folder_syncs).push_back(k);
      }
    }
    ASSERT_NE(swap, 0u);
    ASSERT_NE(backup, 0u);
    ASSERT_NE(result_line, 0u);
    const auto synced_between = [](const std::vector<std::size_t>& syncs, std::size_t after, std::size_t before) {
      return std::any_of(syncs.begin(), syncs.end(), [&](std::size_t k) { return k > after && k < before; });
    };
    EXPECT_TRUE(synced_between(new_syncs, last_write, swap)) << "the new file's bytes before its name";
    EXPECT_TRUE(synced_between(folder_syncs, swap, backup)) << "the swap before the backup takes its name";
    EXPECT_TRUE(synced_between(folder_syncs, backup, result_line)) << "the backup's name before the result";
  }
}

// ---------------------------------------------------------------------------
// What the new file keeps of the old one

// The ACL of a file in the kernel's format: a version, then (tag,
// permissions, id) entries, all little-endian.
std::string access_acl(unsigned other_user) {
  std::string bytes;
  const auto put = [&](unsigned value, int width) {
    for (int k = 0; k < width; ++k) {
      bytes += static_cast<char>((value >> (8 * k)) & 0xFFu);
    }
  };
  const auto entry = [&](unsigned tag, unsigned permissions, unsigned id) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  };
  constexpr unsigned no_id = 0xFFFFFFFFu;
  put(2, 4);
  entry(0x01, 6, no_id);       // the owner: rw
  entry(0x02, 4, other_user);  // one more user: r
  entry(0x04, 4, no_id);       // the group: r
  entry(0x10, 4, no_id);       // the mask: r
  entry(0x20, 0, no_id);       // the others: nothing
  return bytes;
}

std::optional<std::string> attribute_of(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::nullopt : std::optional<std::string>(std::string(value, static_cast<std::size_t>(size)));
}

TEST(rewrite_protocol, the_new_file_keeps_the_acl_and_user_attributes_and_leaves_a_hard_link_the_old_bytes) {
  const std::string acl = access_acl(65534);
  const auto prepared = [&](const temporary_directory& dir) {
    write_file(dir.file("inform.dat"), three);
    ::chmod(dir.file("inform.dat").c_str(), 0640);
    const std::string path = dir.file("inform.dat");
    return ::setxattr(path.c_str(), "user.origin", "typed in", 8, 0) == 0 &&
           ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  };
  {
    temporary_directory probe;
    if (!prepared(probe)) {
      GTEST_SKIP() << "the temporary folder keeps no user attributes or ACL: " << std::strerror(errno);
    }
  }
  temporary_directory dir;
  ASSERT_TRUE(prepared(dir));
  ASSERT_EQ(::link(dir.file("inform.dat").c_str(), dir.file("other-name.dat").c_str()), 0);
  const seam_run run = run_seam(dir, {"remove", "1"});
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  EXPECT_EQ(read_file(dir.file("inform.dat")), bob + cy);
  EXPECT_EQ(attribute_of(dir.file("inform.dat"), "user.origin"), std::optional<std::string>("typed in"));
  EXPECT_EQ(attribute_of(dir.file("inform.dat"), "system.posix_acl_access"), std::optional<std::string>(acl));
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("inform.dat").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_nlink, 1u) << "a rewrite splits hard links";
  EXPECT_EQ(read_file(dir.file("other-name.dat")), three) << "the other name keeps the old bytes";

  // An attribute that cannot be set, or read, refuses the rewrite: nothing
  // changed, and no new file left.
  for (const char* entry : {"set_extended_attribute", "get_extended_attribute", "list_extended_attributes"}) {
    for (const int error : {ENOSPC, EIO}) {
      SCOPED_TRACE(std::string(entry) + " " + std::strerror(error));
      temporary_directory failing;
      ASSERT_TRUE(prepared(failing));
      const seam_run clean = run_seam(failing, {"--backup=none", "remove", "1"});
      ASSERT_TRUE(prepared(failing));
      const auto before = names_in(failing);
      const std::size_t call = call_of(clean.calls, entry);
      ASSERT_NE(call, 0u);
      const seam_run refused =
          run_seam(failing, {"--backup=none", "remove", "1"}, {.plan = test_support::fail_call(call, error)});
      EXPECT_EQ(refused.result.exit_status, 2);
      EXPECT_TRUE(ends_with(refused.result.err, std::string(std::strerror(error)) + "; nothing was changed\n"))
          << refused.result.err;
      EXPECT_EQ(names_in(failing), before);
    }
  }
}

// ---------------------------------------------------------------------------
// A kill at every call

// One command, and the states of the data file it goes through: each run
// takes the file from one state to the next; the files it reads beside it;
// and whether it makes a backup (under each kind), or none.
struct killed_command {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> states;
  std::map<std::string, std::string> beside;
  bool backs_up;
};

// A kind of backup, with the earlier backups in the folder when it starts,
// and the one of them a run replaces (when any).
struct backup_kind {
  const char* name;
  std::vector<std::string> options;
  std::map<std::string, std::string> earlier;
  std::string replaced;
  std::string made;  // the name of the backup the run makes, or empty
};

struct kill_case {
  const killed_command* command;
  const backup_kind* backup;
  std::size_t call;
};

// What is wrong after the kill at `c.call` and the next run, or empty.
std::string kill_and_run_again(const kill_case& c) {
  const killed_command& command = *c.command;
  const backup_kind& backup = *c.backup;
  temporary_directory dir;
  write_file(dir.file("inform.dat"), command.states[0]);
  put_names(dir, backup.earlier);
  put_names(dir, command.beside);
  std::vector<std::string> arguments = backup.options;
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  const std::string where =
      std::string(command.name) + ", " + backup.name + ", killed at call " + std::to_string(c.call) + ": ";
  const seam_run killed = run_seam(dir, arguments, {.plan = test_support::kill_before_call(c.call)});
  if (killed.result.signal != SIGKILL) {
    return where + "not killed: " + killed.result.describe();
  }
  const std::string at_name = read_file(dir.file("inform.dat"));
  const bool changed = at_name == command.states[1];
  if (!changed && at_name != command.states[0]) {
    return where + "the name holds neither the old nor the new bytes";
  }
  for (const auto& [name, bytes] : backup.earlier) {
    const std::string now = read_file(dir.file(name));
    if (now != bytes && !(name == backup.replaced && changed && now == command.states[0])) {
      return where + "the earlier backup " + name + " is not whole";
    }
  }
  const seam_run again = run_seam(dir, arguments);
  if (again.result.exit_status != 0) {
    return where + "the next run: " + again.result.describe() + " " + again.result.err;
  }
  const std::size_t state = changed ? 1 : 0;
  const std::string& next = command.states[std::min(state + 1, command.states.size() - 1)];
  if (read_file(dir.file("inform.dat")) != next) {
    return where + "the next run did not reach its result";
  }
  for (const char* working : {"inform.dat.rewrite-new", "inform.dat.rewrite-old"}) {
    if (test_support::file_exists(dir.file(working))) {
      return where + "the next run left " + working;
    }
  }
  for (const auto& [name, bytes] : backup.earlier) {
    if (name != backup.replaced && read_file(dir.file(name)) != bytes) {
      return where + "the next run did not keep the earlier backup " + name;
    }
  }
  const bool made_one = state + 1 < command.states.size();
  if (made_one && command.backs_up && !backup.made.empty() && read_file(dir.file(backup.made)) != at_name) {
    return where + "the next run's backup " + backup.made + " is not the file it replaced";
  }
  return "";
}

// SIGKILL before each call of a clean run, for each command and each kind
// of backup (an import makes none): the name holds the old or the new
// bytes, every earlier backup is whole (or, once the new file is at the
// name, replaced by the old one), and the next run of the same command
// succeeds and reaches the state after the one it found, with no working
// name left. A command that comes to go through the rewrite is one more row
// of `commands`.
TEST(rewrite_protocol, a_kill_at_any_call_leaves_the_old_or_the_new_file_and_the_next_run_ends_clean) {
  const std::string dan = test_support::record({"Dan", 4, 4, 4, 1990});
  const std::string bob_at_9 = test_support::record({"Bob", 9, 2, 2, 1990});
  const std::vector<killed_command> commands = {
      {"remove", {"remove", "2"}, {three + "torn", ann + cy + "torn", ann + "torn"}, {}, true},
      {"repair", {"repair"}, {three + "torn", three}, {}, true},
      {"set", {"set", "2", "--age", "9"}, {three, ann + bob_at_9 + cy}, {}, true},
      {"import",
       {"import", "rows.csv"},
       {three, three + dan, three + dan + dan},
       {{"rows.csv", "name,age,day,month,year\nDan,4,4,4,1990\n"}},
       false},
  };
  const std::vector<backup_kind> backups = {
      {"none", {"--backup=none"}, {{"inform.dat~", "PREV\n"}}, "", ""},
      {"simple", {"--backup=simple"}, {{"inform.dat~", "PREV\n"}}, "inform.dat~", "inform.dat~"},
      {"numbered", {"--backup=numbered"}, {{"inform.dat.~1~", "PREV 1\n"}}, "", ""},
      {"existing", {}, {{"inform.dat~", "PREV\n"}}, "inform.dat~", "inform.dat~"},
  };
  // A command that makes no backup takes no backup options.
  const std::vector<backup_kind> no_backup = {
      {"no backup", {}, {{"inform.dat~", "PREV\n"}, {"inform.dat.~1~", "PREV 1\n"}}, "", ""}};
  std::vector<kill_case> cases;
  constexpr std::size_t emulator_stride = 4;
  std::size_t pairs = 0;  // of a command and a backup, so far
  for (const killed_command& command : commands) {
    for (const backup_kind& backup : command.backs_up ? backups : no_backup) {
      temporary_directory dir;
      write_file(dir.file("inform.dat"), command.states[0]);
      put_names(dir, backup.earlier);
      put_names(dir, command.beside);
      std::vector<std::string> arguments = backup.options;
      arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
      const seam_run clean = run_seam(dir, arguments);
      ASSERT_EQ(clean.result.exit_status, 0) << command.name << " " << backup.name << clean.result.err;
      ASSERT_EQ(read_file(dir.file("inform.dat")), command.states[1]);
      // Under an emulator a run is some ten times slower: each pair of a
      // command and a backup kills at every fourth call there, each pair
      // from another start, so that the four backups of a command still
      // meet a kill at every call between them.
      for (std::size_t call = 1; call <= clean.calls.size(); ++call) {
        if (!test_support::runs_under_emulator || (call + pairs) % emulator_stride == 0) {
          cases.push_back({&command, &backup, call});
        }
      }
      ++pairs;
    }
  }
  std::atomic<std::size_t> next{0};
  std::mutex found_lock;
  std::vector<std::string> found;
  std::vector<std::thread> workers;
  // A run mostly waits for its syncs, not for a CPU: four at a time each.
  for (unsigned w = 0; w < 4 * test_support::usable_cpus(); ++w) {
    workers.emplace_back([&] {
      for (std::size_t k = next++; k < cases.size(); k = next++) {
        if (std::string wrong = kill_and_run_again(cases[k]); !wrong.empty()) {
          const std::lock_guard<std::mutex> hold(found_lock);
          found.push_back(std::move(wrong));
        }
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  std::sort(found.begin(), found.end());
  for (const std::string& wrong : found) {
    ADD_FAILURE() << wrong;
  }
  std::cout << "[  NOTE    ] " << cases.size() << " kills\n";
}

}  // namespace
