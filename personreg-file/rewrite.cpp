#include "personreg-file/rewrite.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "console/block_pool.hpp"
#include "personreg-file/backup_name.hpp"
#include "personreg-file/extended_attributes.hpp"
#include "personreg-file/folder_of.hpp"
#include "personreg-file/record_edit.hpp"
#include "personreg-file/working_names.hpp"
#include "personreg/data_file_appender.hpp"
#include "personreg/record_bytes.hpp"
#include "system/interrupted_retry.hpp"
#include "system/system_calls.hpp"

namespace personreg_file {

using system_floor::failure;
using system_floor::failure_kind;
using system_floor::retry_interrupted;

namespace {

// The names a rewrite uses (each PATH_MAX long).
struct rewrite_names {
  char new_file[name_room];
  char own_link[name_room];
  char backup[name_room];
  char folder[name_room];
};

// Writes all `size` bytes; the error, or 0.
system_floor::error_code write_all(int fd, const unsigned char* bytes, std::size_t size) {
  while (size != 0) {
    const system_floor::byte_count put = retry_interrupted([&] { return system_floor::write(fd, bytes, size); });
    if (put <= 0) {
      return put < 0 ? errno : ENOSPC;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

// Reads exactly `size` bytes; the error, or 0 (a file cut short meanwhile
// by a writer that takes no lock gives EIO).
system_floor::error_code read_exactly(int fd, unsigned char* bytes, std::size_t size) {
  while (size != 0) {
    const system_floor::byte_count got = retry_interrupted([&] { return system_floor::read(fd, bytes, size); });
    if (got <= 0) {
      return got < 0 ? errno : EIO;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return 0;
}

// The whole records in 64 KiB.
constexpr std::size_t records_per_block = 64 * 1024 / personreg::record_size;
constexpr std::size_t block_bytes = records_per_block * personreg::record_size;

static_assert(block_bytes <= console::block_pool::block_size);

// The two blocks of a copy, each block_bytes long: what is read, and what
// is kept of it.
struct copy_blocks {
  unsigned char* in;
  unsigned char* out;
};

// What the copy changes: the whole records whose numbers are in `removed`
// (sorted, no repeats) are left out; the record numbered `edited` (0 for
// none) is changed by `edit`.
struct record_changes {
  const std::uint64_t* removed = nullptr;
  std::size_t removed_count = 0;
  std::uint64_t edited = 0;
  const record_edit* edit = nullptr;
};

// Copies the first `size` bytes of `from` to `to`, which `to_name` names,
// with the changes, through the two blocks. A failure to read or to write
// is "cannot write TO_NAME".
failure copy_records(int from, int to, const char* to_name, std::uint64_t size, const record_changes& changes,
                     const copy_blocks& blocks) {
  std::uint64_t number = 0;  // of the last record read
  std::size_t next_removed = 0;
  std::uint64_t left = size;
  while (left != 0) {
    const std::size_t chunk = left < block_bytes ? static_cast<std::size_t>(left) : block_bytes;
    if (const system_floor::error_code error = read_exactly(from, blocks.in, chunk); error != 0) {
      return failure::of_error("cannot write", to_name, error);
    }
    left -= chunk;
    std::size_t kept = 0;
    std::size_t at = 0;
    for (; at + personreg::record_size <= chunk; at += personreg::record_size) {
      ++number;
      if (next_removed < changes.removed_count && changes.removed[next_removed] == number) {
        ++next_removed;
        continue;
      }
      std::memcpy(blocks.out + kept, blocks.in + at, personreg::record_size);
      if (number == changes.edited) {
        apply_edit(*changes.edit, blocks.out + kept);
      }
      kept += personreg::record_size;
    }
    std::memcpy(blocks.out + kept, blocks.in + at, chunk - at);  // a torn tail, at the very end
    kept += chunk - at;
    if (const system_floor::error_code error = write_all(to, blocks.out, kept); error != 0) {
      return failure::of_error("cannot write", to_name, error);
    }
  }
  return {};
}

// Takes decimal digits alone, with no sign or space, and refuses 0, since records are numbered
// from 1. Leading zeros pass: "007" is 7.
bool read_record_number(const char* text, std::uint64_t& number) {
  number = 0;
  if (*text == '\0') {
    return false;
  }
  for (const char* c = text; *c != '\0'; ++c) {
    // The limit is tested before the multiplication: a number no greater than it can be multiplied
    // by 10 and given a 9 without wrapping.
    if (*c < '0' || *c > '9' || number > (UINT64_MAX - 9) / 10) {
      return false;
    }
    number = number * 10 + static_cast<std::uint64_t>(*c - '0');
  }
  return number != 0;
}

// The rewrite once the old file is locked, with the numbers checked.
class rewrite {
 public:
  rewrite(const char* path, const rewrite_request& request, run_streams& streams, rewrite_names& names,
          const copy_blocks& blocks)
      : path_(path), request_(request), streams_(streams), names_(names), blocks_(blocks) {}
  ~rewrite() {
    std::free(removed_);
    if (new_fd_ >= 0) {
      system_floor::close(new_fd_);
    }
    if (folder_fd_ >= 0) {
      system_floor::close(folder_fd_);
    }
  }
  rewrite(const rewrite&) = delete;
  rewrite& operator=(const rewrite&) = delete;

  int run() {
    if (const failure taken = take_old(); taken.failed()) {
      return refuse_old(taken);
    }
    const system_floor::file_position length = system_floor::file_size(old_.descriptor());
    if (length < 0) {
      return fail(failure::of_error("cannot tell its length", path_, errno));
    }
    size_ = static_cast<std::uint64_t>(length);
    whole_ = size_ / personreg::record_size;
    const std::uint64_t tail = size_ % personreg::record_size;
    if (request_.kind == rewrite_kind::repair) {
      size_ -= tail;
    } else if (request_.kind == rewrite_kind::import) {
      if (const int refused = check_import(tail); refused != unchanged_status) {
        return refused;
      }
    } else if (const int refused = read_numbers(); refused != unchanged_status) {
      return refused;
    }
    if (const int cleaned = clean_up_leftovers(); cleaned != unchanged_status) {
      return cleaned;
    }
    if (request_.kind == rewrite_kind::repair && tail == 0) {
      streams_.out << path_ << ": no torn tail; nothing to repair\n";
      return unchanged_status;
    }
    // Everything that can fail before a name changes: the folder (a
    // descriptor, and the right to read it), the new file whole and synced,
    // the backup's name, the old file's second name.
    folder_fd_ = retry_interrupted([&] { return system_floor::open_directory(names_.folder); });
    if (folder_fd_ < 0) {
      return fail_on(failure::of_error("cannot open the folder", names_.folder, errno));
    }
    if (const int written = write_new_file(); written != unchanged_status) {
      return written;
    }
    if (const failure named = choose_backup(); named.failed()) {
      return drop_new(named);
    }
    if (const int linked = link_old(); linked != unchanged_status) {
      return linked;
    }
    return replace();
  }

 private:
  // The old file open and locked at its name, or why not.
  failure take_old() {
    // The rename would put a file in place of the link, and leave the
    // file it leads to as it was.
    if (system_floor::is_symbolic_link(path_)) {
      return failure::of_kind("", path_, failure_kind::symbolic_link);
    }
    if (const failure opened = old_.open(path_, system_floor::open_mode::read_write, &streams_.report);
        opened.failed()) {
      return opened;
    }
    const personreg::held_at_name held = old_.hold();
    if (held.name_gone) {
      return failure::of_kind("", path_, failure_kind::name_gone);
    }
    if (held.failure.failed()) {
      return held.failure;
    }
    if (!old_.locked()) {
      return failure::of_kind("", path_, failure_kind::cannot_lock);
    }
    if (!held.at_name) {
      return failure::of_kind("", path_, failure_kind::name_keeps_moving);
    }
    return {};
  }
  int refuse_old(const failure& taken) {
    if (taken.kind == failure_kind::system || taken.kind == failure_kind::not_a_regular_file) {
      streams_.open_failure(taken);
      return system_failure_status;
    }
    file_line line(streams_, path_, system_failure_status);
    line << system_floor::reason_text(taken);
    if (taken.kind == failure_kind::symbolic_link) {
      line << "; nothing was changed (rewrite the file it leads to, with --file)";
    } else if (taken.kind == failure_kind::cannot_lock) {
      line << ", so it cannot be rewritten safely; nothing was changed";
    } else {
      line << "; nothing was changed";
    }
    return system_failure_status;
  }
  int fail(const failure& failed) {
    streams_.failure(failed);
    return system_failure_status;
  }
  // "PATH: what FILE: reason; nothing was changed".
  int fail_on(const failure& failed) {
    file_line(streams_, path_, system_failure_status) << failed << "; nothing was changed";
    return system_failure_status;
  }
  int refuse_line(const char* what, int status) {
    file_line(streams_, path_, status) << what;
    return status;
  }

  int read_numbers() {
    removed_ = static_cast<std::uint64_t*>(std::malloc(request_.count * sizeof(std::uint64_t)));
    if (removed_ == nullptr) {
      return fail(failure::of_error("cannot hold the record numbers", path_, ENOMEM));
    }
    bool refused = false;
    for (std::size_t k = 0; k < request_.count; ++k) {
      std::uint64_t number = 0;
      if (!read_record_number(request_.numbers[k], number) || number > whole_) {
        file_line(streams_, path_, refusal_status) << "no record " << request_.numbers[k] << " (the file holds "
                                                   << whole_ << (whole_ == 1 ? " whole record)" : " whole records)");
        refused = true;
      }
      removed_[k] = number;
    }
    if (refused) {
      return refuse_line(request_.kind == rewrite_kind::set ? "nothing was changed" : "nothing was removed",
                         refusal_status);
    }
    std::sort(removed_, removed_ + request_.count);
    removed_count_ = static_cast<std::size_t>(std::unique(removed_, removed_ + request_.count) - removed_);
    return unchanged_status;
  }

  // An import onto a torn tail, or past the register's count unless it is
  // meant, is refused whole.
  int check_import(std::uint64_t tail) {
    if (tail != 0) {
      refuse_torn_tail(streams_, path_, tail, "nothing was imported");
      return refusal_status;
    }
    const std::uint64_t records = whole_ + request_.added_count;
    if (records > personreg::most_records_counted && !request_.past_count) {
      file_line(streams_, path_, refusal_status)
          << "the import would make " << records << " whole records, more than the " << personreg::most_records_counted
          << " the register counts; nothing was imported (--past-count imports them all the same)";
      return refusal_status;
    }
    return unchanged_status;
  }

  record_changes changes() const {
    if (request_.kind == rewrite_kind::set) {
      return {.edited = removed_[0], .edit = request_.edit};
    }
    return {.removed = removed_, .removed_count = removed_count_};
  }

  // Every name a rewrite makes for its own use is made only while the lock
  // that is now ours is held: one that is there was left by a rewrite that
  // stopped, and goes, with its line.
  int clean_up_leftovers() {
    for (const char* leftover : {names_.new_file, names_.own_link}) {
      if (system_floor::unlink_file(leftover) == 0) {
        file_line(streams_, path_, unchanged_status)
            << "removed " << leftover << ", left by a rewrite that did not end";
      } else if (errno != ENOENT) {
        return fail_on(failure::of_error("cannot remove a leftover of a rewrite that did not end,", leftover, errno));
      }
    }
    return unchanged_status;
  }

  int write_new_file() {
    system_floor::file_attributes attributes;
    if (system_floor::read_attributes(old_.descriptor(), attributes) != 0) {
      return fail(failure::of_error("cannot tell its owner and permissions", path_, errno));
    }
    // Made open to its owner alone; the old file's bits once it is ours.
    new_fd_ = create_new();
    if (new_fd_ < 0) {
      return fail_on(failure::of_error("cannot create", names_.new_file, errno));
    }
    new_made_ = true;
    // The old file's owner first (a change of owner clears set-id bits),
    // so that the register of its owner can still append to it; then its
    // ACL, and the permission bits last, exactly (an ACL set moves the
    // group bits, and may clear set-group-ID).
    if (system_floor::set_owner(new_fd_, attributes) != 0) {
      return drop_new(failure::of_error("cannot give the old file's owner to", names_.new_file, errno));
    }
    if (const failure carried = carry_extended_attributes(old_.descriptor(), path_, new_fd_, names_.new_file);
        carried.failed()) {
      return drop_new(carried);
    }
    if (system_floor::set_permissions(new_fd_, attributes) != 0) {
      return drop_new(failure::of_error("cannot set the permissions of", names_.new_file, errno));
    }
    if (const failure copied = copy_records(old_.descriptor(), new_fd_, names_.new_file, size_, changes(), blocks_);
        copied.failed()) {
      return drop_new(copied);
    }
    // An import's records, all in one write after the old ones.
    if (request_.added_count != 0) {
      if (const system_floor::error_code error =
              write_all(new_fd_, request_.added->data(), request_.added_count * personreg::record_size);
          error != 0) {
        return drop_new(failure::of_error("cannot write", names_.new_file, error));
      }
    }
    // The new file's bytes on the disk before its name leads to them.
    if (system_floor::sync_file(new_fd_) != 0) {
      return drop_new(failure::of_error("cannot sync", names_.new_file, errno));
    }
    // Nobody knows the new file yet: the lock is granted at once, and keeps
    // appenders out of it until the rewrite has ended.
    new_locked_ = system_floor::try_lock_whole_file(new_fd_) == 0;
    return unchanged_status;
  }

  int create_new() {
    return retry_interrupted(
        [&] { return system_floor::create_new_file(names_.new_file, system_floor::new_file_access::owner_only); });
  }

  int drop_new(const failure& failed) {
    remove_new();
    return fail_on(failed);
  }

  void remove_new() {
    if (new_made_) {
      system_floor::unlink_file(names_.new_file);
      new_made_ = false;
    }
  }

  // The backup's name, as backup_name() gives it, and one the folder takes:
  // the old file takes it only after the swap, when a failure could no
  // longer leave every name as it was.
  failure choose_backup() {
    if (const backup_choice chosen = backup_name(path_, request_.backup, request_.suffix, names_.backup);
        chosen.failed.failed()) {
      return chosen.failed;
    }
    if (names_.backup[0] == '\0') {
      return {};
    }
    const char* const slash = std::strrchr(names_.backup, '/');
    const std::size_t length = std::strlen(slash == nullptr ? names_.backup : slash + 1);
    const std::int64_t longest = system_floor::longest_name_in_folder(folder_fd_);
    if (longest >= 0 && length > static_cast<std::uint64_t>(longest)) {
      return failure::of_error("cannot make the backup", names_.backup, ENAMETOOLONG);
    }
    return {};
  }

  // The old file's second name, NAME.rewrite-old: it keeps the old file
  // whatever happens at the name, and becomes the backup at the end. A
  // volume that takes no second name (vfat, exFAT) is met here, before any
  // name changed.
  int link_old() {
    if (system_floor::link_file(path_, names_.own_link) == 0) {
      own_link_made_ = true;
      return unchanged_status;
    }
    const system_floor::error_code error = errno;
    remove_new();
    if (error == EPERM || error == EOPNOTSUPP) {
      file_line(streams_, path_, system_failure_status)
          << "the volume takes no hard links (" << names_.own_link << ": " << system_floor::error_text(error)
          << "), which a rewrite needs; nothing was changed";
      return system_failure_status;
    }
    return fail_on(failure::of_error("cannot make the backup", names_.own_link, error));
  }

  void remove_own_link() {
    if (own_link_made_) {
      system_floor::unlink_file(names_.own_link);
      own_link_made_ = false;
    }
  }

  // The swap, made durable, then the backup: an earlier backup is replaced
  // only once the new file is at the name and the folder synced.
  int replace() {
    if (system_floor::rename_file(names_.new_file, path_) != 0) {
      const failure renamed = failure::of_error("cannot rename over the name", names_.new_file, errno);
      remove_new();
      remove_own_link();
      return fail_on(renamed);
    }
    new_made_ = false;
    if (system_floor::sync_file(folder_fd_) != 0) {
      return take_back(failure::of_error("cannot sync the folder", names_.folder, errno));
    }
    // The old file takes the backup's name (replacing an earlier backup in
    // one step), or loses its second name; then that is made durable too,
    // before the result line.
    const bool no_backup = names_.backup[0] == '\0';
    failure unnamed{};
    if (no_backup ? system_floor::unlink_file(names_.own_link) != 0
                  : system_floor::rename_file(names_.own_link, names_.backup) != 0) {
      if (!no_backup) {
        return take_back(failure::of_error("cannot make the backup", names_.backup, errno));
      }
      unnamed = failure::of_error("cannot be removed", names_.own_link, errno);
    } else {
      own_link_made_ = false;
    }
    const bool synced = system_floor::sync_file(folder_fd_) == 0;
    const failure unsynced = failure::of_error("cannot sync the folder", names_.folder, errno);
    // The new file is released first: an appender that waited on the old one
    // goes to it next.
    system_floor::close(new_fd_);
    new_fd_ = -1;
    old_.close();
    say_done();
    if (unnamed.failed()) {
      file_line(streams_, path_, system_failure_status)
          << "rewritten, but the second name of the old file, " << unnamed.file << ", " << unnamed.what << ": "
          << system_floor::reason_text(unnamed);
      return system_failure_status;
    }
    if (!synced) {
      file_line(streams_, path_, system_failure_status)
          << "rewritten, but " << unsynced
          << (no_backup ? ", so the old file's second name may come back after a crash"
                        : ", so the backup may not outlast a crash");
      return system_failure_status;
    }
    return unchanged_status;
  }

  // A step after the rename failed before any earlier backup was touched:
  // the rename is taken back while the new file is still locked, so that
  // nothing appended is lost with it, and every name is as it was.
  int take_back(const failure& failed) {
    file_line line(streams_, path_, system_failure_status);
    line << failed;
    if (new_locked_ && system_floor::rename_file(names_.own_link, path_) == 0) {
      own_link_made_ = false;
      // Its undoing made durable, before the line says so.
      if (system_floor::sync_file(folder_fd_) == 0) {
        line << "; the old file is back at the name, nothing was changed";
      } else {
        line << "; the old file is back at the name, but may not outlast a crash";
      }
    } else {
      line << "; the change stands but may not outlast a crash, the old file is " << names_.own_link;
    }
    return system_failure_status;
  }

  void say_done() {
    if (request_.kind == rewrite_kind::import) {
      return;  // as quiet as an append
    }
    console::text_writer& out = streams_.out;
    out << path_ << ": ";
    if (request_.kind == rewrite_kind::repair) {
      out << "the torn tail is cut off, " << whole_ << " whole records kept";
    } else if (request_.kind == rewrite_kind::set) {
      out << "record " << removed_[0] << " set";
    } else {
      out << removed_count_ << (removed_count_ == 1 ? " record" : " records") << " removed, " << whole_ - removed_count_
          << " kept";
    }
    if (names_.backup[0] == '\0') {
      out << "\n";
    } else {
      out << "; the old file is " << names_.backup << "\n";
    }
    if (request_.kind != rewrite_kind::repair && size_ % personreg::record_size != 0) {
      file_line(streams_, path_, unchanged_status)
          << "the torn tail is kept at the end (" << command_hint{path_, "repair"} << " cuts it)";
    }
  }

  const char* path_;
  const rewrite_request& request_;
  run_streams& streams_;
  rewrite_names& names_;
  const copy_blocks blocks_;
  // Held as an appender holds it, so that no appender writes into it
  // while it is replaced.
  personreg::data_file_appender old_;
  std::uint64_t size_ = 0;  // bytes of the old file that are copied
  std::uint64_t whole_ = 0;
  std::uint64_t* removed_ = nullptr;
  std::size_t removed_count_ = 0;
  int new_fd_ = -1;
  bool new_made_ = false;
  bool new_locked_ = false;
  bool own_link_made_ = false;
  int folder_fd_ = -1;
};

}  // namespace

int rewrite_data_file(const char* path, const rewrite_request& request, run_streams& streams) {
  // The rewrite's memory, from the pool (neither static storage nor on the
  // stack), taken before anything is done: a run that cannot have it ends
  // before any name changes.
  static_assert(sizeof(rewrite_names) <= console::block_pool::block_size);
  const console::block_pool::held_block names_block;
  const console::block_pool::held_block copy_in;
  const console::block_pool::held_block copy_out;
  rewrite_names& names = *new (names_block.bytes()) rewrite_names;
  if (!join(names.new_file, path, new_file_suffix) || !join(names.own_link, path, own_link_suffix)) {
    streams.failure(failure::of_error("", path, ENAMETOOLONG));
    return system_failure_status;
  }
  folder_of(path, names.folder);
  rewrite job(path, request, streams, names, copy_blocks{copy_in.bytes(), copy_out.bytes()});
  return job.run();
}

}  // namespace personreg_file
