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
#include "numeric/decimal_text.hpp"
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

constexpr std::size_t name_room = PATH_MAX + 64;

// The names a rewrite uses (each PATH_MAX long).
struct rewrite_names {
  char new_file[name_room];
  char own_link[name_room];
  char backup[name_room];
  char folder[name_room];
};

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

void folder_of(const char* path, char (&into)[name_room]) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    into[0] = '.';
    into[1] = '\0';
    return;
  }
  const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(into, path, length);
  into[length] = '\0';
}

bool numbered_backup_name(const char* path, std::uint64_t k, char (&into)[name_room]) {
  char suffix[2 + numeric::wide_decimal_room + 1] = ".~";
  char* end = numeric::put_decimal(suffix + 2, k);
  *end++ = '~';
  return join(into, path, std::string_view(suffix, static_cast<std::size_t>(end - suffix)));
}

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

// Copies the first `size` bytes of `from` to `to`, which `to_name` names,
// leaving out the whole records whose numbers are in `removed` (sorted, no
// repeats). A failure to read or to write is "cannot write TO_NAME".
failure copy_records(int from, int to, const char* to_name, std::uint64_t size, const std::uint64_t* removed,
                     std::size_t removed_count, const copy_blocks& blocks) {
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
      if (next_removed < removed_count && removed[next_removed] == number) {
        ++next_removed;
        continue;
      }
      std::memcpy(blocks.out + kept, blocks.in + at, personreg::record_size);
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

bool read_record_number(const char* text, std::uint64_t& number) {
  number = 0;
  if (*text == '\0') {
    return false;
  }
  for (const char* c = text; *c != '\0'; ++c) {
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
    if (request_.repair) {
      if (tail == 0) {
        streams_.out << path_ << ": no torn tail; nothing to repair\n";
        return unchanged_status;
      }
      size_ -= tail;
    } else if (const int refused = read_numbers(); refused != unchanged_status) {
      return refused;
    }
    if (const int written = write_new_file(); written != unchanged_status) {
      return written;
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
      return refuse_line("nothing was removed", refusal_status);
    }
    std::sort(removed_, removed_ + request_.count);
    removed_count_ = static_cast<std::size_t>(std::unique(removed_, removed_ + request_.count) - removed_);
    return unchanged_status;
  }

  int write_new_file() {
    system_floor::file_attributes attributes;
    if (system_floor::read_attributes(old_.descriptor(), attributes) != 0) {
      return fail(failure::of_error("cannot tell its owner and permissions", path_, errno));
    }
    // Made open to its owner alone; the old file's bits once it is ours.
    new_fd_ = create_new();
    if (new_fd_ < 0 && errno == EEXIST) {
      // Every rewrite makes its new file only while it holds the lock that
      // is now ours: one that is there was left by a rewrite that stopped.
      if (system_floor::unlink_file(names_.new_file) == 0) {
        file_line(streams_, path_, unchanged_status)
            << "removed " << names_.new_file << ", left by a rewrite that did not end";
        new_fd_ = create_new();
      } else {
        errno = EEXIST;
      }
    }
    if (new_fd_ < 0) {
      return fail_on(failure::of_error("cannot create", names_.new_file, errno));
    }
    new_made_ = true;
    // The old file's owner first (a change of owner clears set-id bits),
    // so that the register of its owner can still append to it.
    if (system_floor::set_owner(new_fd_, attributes) != 0) {
      return drop_new(failure::of_error("cannot give the old file's owner to", names_.new_file, errno));
    }
    if (system_floor::set_permissions(new_fd_, attributes) != 0) {
      return drop_new(failure::of_error("cannot set the permissions of", names_.new_file, errno));
    }
    if (const failure copied =
            copy_records(old_.descriptor(), new_fd_, names_.new_file, size_, removed_, removed_count_, blocks_);
        copied.failed()) {
      return drop_new(copied);
    }
    if (system_floor::sync_file(new_fd_) != 0) {
      return drop_new(failure::of_error("cannot sync", names_.new_file, errno));
    }
    // Nobody knows the new file yet: the lock is granted at once, and keeps
    // appenders out of it until the folder is synced.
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

  // The backup link, its name in names_.backup; or "cannot make the backup"
  // of the name that failed.
  failure make_backup() {
    constexpr const char* what = "cannot make the backup";
    backup_control control = request_.backup;
    if (control == backup_control::existing) {
      system_floor::file_identity first{};
      control = numbered_backup_name(path_, 1, names_.backup) && system_floor::identify_path(names_.backup, first) == 0
                    ? backup_control::numbered
                    : backup_control::simple;
    }
    if (control == backup_control::numbered) {
      for (std::uint64_t k = 1;; ++k) {
        if (!numbered_backup_name(path_, k, names_.backup)) {
          return failure::of_error(what, path_, ENAMETOOLONG);
        }
        if (system_floor::link_file(path_, names_.backup) == 0) {
          return {};
        }
        if (errno != EEXIST) {
          return failure::of_error(what, names_.backup, errno);
        }
      }
    }
    // none and simple: a link of our own first; simple then renames it over
    // the backup's name, which is replaced in one step.
    if (system_floor::link_file(path_, names_.own_link) != 0) {
      return failure::of_error(what, names_.own_link, errno);
    }
    if (control == backup_control::none) {
      std::memcpy(names_.backup, names_.own_link, sizeof names_.backup);
      own_link_only_ = true;
      return {};
    }
    failure failed = failure::of_error(what, names_.backup, ENAMETOOLONG);
    if (join(names_.backup, path_, request_.suffix)) {
      if (system_floor::rename_file(names_.own_link, names_.backup) == 0) {
        return {};
      }
      failed.error = errno;
    }
    system_floor::unlink_file(names_.own_link);
    return failed;
  }

  int replace() {
    if (const failure backed_up = make_backup(); backed_up.failed()) {
      return drop_new(backed_up);
    }
    if (system_floor::rename_file(names_.new_file, path_) != 0) {
      const failure renamed = failure::of_error("cannot rename over the name", names_.new_file, errno);
      remove_new();
      if (own_link_only_) {
        system_floor::unlink_file(names_.own_link);
      }
      return fail_on(renamed);
    }
    new_made_ = false;
    const int folder = retry_interrupted([&] { return system_floor::open_directory(names_.folder); });
    const bool synced = folder >= 0 && system_floor::sync_file(folder) == 0;
    const failure folder_failure = failure::of_error("cannot sync the folder", names_.folder, errno);
    if (folder >= 0) {
      system_floor::close(folder);
    }
    if (!synced) {
      return take_back(folder_failure);
    }
    // The new file is released first: an appender that waited on the old one
    // goes to it next.
    system_floor::close(new_fd_);
    new_fd_ = -1;
    old_.close();
    int status = unchanged_status;
    if (own_link_only_ && system_floor::unlink_file(names_.own_link) != 0) {
      const failure unlinked = failure::of_error("cannot be removed", names_.own_link, errno);
      file_line(streams_, path_, system_failure_status)
          << "rewritten, but the second name of the old file, " << unlinked.file << ", " << unlinked.what << ": "
          << system_floor::reason_text(unlinked);
      status = system_failure_status;
    }
    say_done();
    return status;
  }

  // The folder could not be synced after the rename: the rename is taken
  // back while the new file is still locked, so that nothing appended is
  // lost with it.
  int take_back(const failure& unsynced) {
    file_line line(streams_, path_, system_failure_status);
    line << unsynced;
    if (new_locked_ && system_floor::rename_file(names_.backup, path_) == 0) {
      line << "; the old file is back at the name, nothing was changed";
    } else {
      line << "; the change stands but may not outlast a crash, the old file is " << names_.backup;
    }
    return system_failure_status;
  }

  void say_done() {
    console::text_writer& out = streams_.out;
    out << path_ << ": ";
    if (request_.repair) {
      out << "the torn tail is cut off, " << whole_ << " whole records kept";
    } else {
      out << removed_count_ << (removed_count_ == 1 ? " record" : " records") << " removed, " << whole_ - removed_count_
          << " kept";
    }
    if (own_link_only_) {
      out << "\n";
    } else {
      out << "; the old file is " << names_.backup << "\n";
    }
    if (!request_.repair && size_ % personreg::record_size != 0) {
      file_line(streams_, path_, unchanged_status)
          << "the torn tail is kept at the end (personreg-file repair cuts it)";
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
  bool own_link_only_ = false;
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
