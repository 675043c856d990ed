#include "personreg-file/rewrite.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "personreg-file/decimal.hpp"
#include "personreg/locked_data_file.hpp"
#include "personreg/record_bytes.hpp"
#include "system/interrupted_retry.hpp"
#include "system/system_calls.hpp"

namespace regfile {

namespace system_calls = system_floor;
using system_floor::retry_interrupted;

namespace {

constexpr std::size_t name_room = PATH_MAX + 64;

// The names a rewrite uses, in static storage (each PATH_MAX long).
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
  char digits[20];
  char suffix[24] = ".~";
  const std::string_view number = decimal(k, digits);
  std::memcpy(suffix + 2, number.data(), number.size());
  suffix[2 + number.size()] = '~';
  return join(into, path, std::string_view(suffix, number.size() + 3));
}

bool write_all(int fd, const unsigned char* bytes, std::size_t size, int& reason) {
  while (size != 0) {
    const system_floor::byte_count put = retry_interrupted([&] { return system_calls::write(fd, bytes, size); });
    if (put <= 0) {
      reason = put < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Reads exactly `size` bytes, or fails (a file cut short meanwhile by a
// writer that takes no lock gives EIO).
bool read_exactly(int fd, unsigned char* bytes, std::size_t size, int& reason) {
  while (size != 0) {
    const system_floor::byte_count got = retry_interrupted([&] { return system_calls::read(fd, bytes, size); });
    if (got <= 0) {
      reason = got < 0 ? errno : EIO;
      return false;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The whole records in 64 KiB.
constexpr std::size_t records_per_block = 64 * 1024 / reg::record_size;
constexpr std::size_t block_bytes = records_per_block * reg::record_size;

struct copy_blocks {
  unsigned char in[block_bytes];
  unsigned char out[block_bytes];
};

// Copies the first `size` bytes of `from` to `to`, leaving out the whole
// records whose numbers are in `removed` (sorted, no repeats).
bool copy_records(int from, int to, std::uint64_t size, const std::uint64_t* removed, std::size_t removed_count,
                  int& reason) {
  static copy_blocks blocks;
  std::uint64_t number = 0;  // of the last record read
  std::size_t next_removed = 0;
  std::uint64_t left = size;
  while (left != 0) {
    const std::size_t chunk = left < block_bytes ? static_cast<std::size_t>(left) : block_bytes;
    if (!read_exactly(from, blocks.in, chunk, reason)) {
      return false;
    }
    left -= chunk;
    std::size_t kept = 0;
    std::size_t at = 0;
    for (; at + reg::record_size <= chunk; at += reg::record_size) {
      ++number;
      if (next_removed < removed_count && removed[next_removed] == number) {
        ++next_removed;
        continue;
      }
      std::memcpy(blocks.out + kept, blocks.in + at, reg::record_size);
      kept += reg::record_size;
    }
    std::memcpy(blocks.out + kept, blocks.in + at, chunk - at);  // a torn tail, at the very end
    kept += chunk - at;
    if (!write_all(to, blocks.out, kept, reason)) {
      return false;
    }
  }
  return true;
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
  rewrite(const char* path, const rewrite_request& request, run_streams& streams, rewrite_names& names)
      : path_(path), request_(request), streams_(streams), names_(names) {}
  ~rewrite() {
    std::free(removed_);
    if (new_fd_ >= 0) {
      system_calls::close(new_fd_);
    }
  }
  rewrite(const rewrite&) = delete;
  rewrite& operator=(const rewrite&) = delete;

  int run() {
    // The rename would put a file in place of the link, and leave the
    // file it leads to as it was.
    if (system_calls::is_symbolic_link(path_)) {
      return refuse_line("a symbolic link; nothing was changed (rewrite the file it leads to, with --file)",
                         status_failure);
    }
    if (const reg::file_failure opened = old_.open_locked(path_, system_floor::open_mode::read_write, &streams_.report);
        opened.failed()) {
      streams_.open_failure(path_, "cannot open", opened);
      return status_failure;
    }
    if (old_.name_gone()) {
      return refuse_line("removed or renamed while waiting for its lock; nothing was changed", status_failure);
    }
    if (!old_.locked()) {
      return refuse_line("cannot be locked here, so it cannot be rewritten safely; nothing was changed",
                         status_failure);
    }
    if (!old_.at_name()) {
      return refuse_line("replaced again and again while waiting for its lock; nothing was changed", status_failure);
    }
    const system_floor::file_position length = system_calls::file_size(old_.descriptor());
    if (length < 0) {
      return fail("cannot tell its length", errno);
    }
    size_ = static_cast<std::uint64_t>(length);
    whole_ = size_ / reg::record_size;
    const std::uint64_t tail = size_ % reg::record_size;
    if (request_.repair) {
      if (tail == 0) {
        streams_.out << path_ << ": no torn tail; nothing to repair\n";
        return status_success;
      }
      size_ -= tail;
    } else if (const int refused = read_numbers(); refused != status_success) {
      return refused;
    }
    if (const int written = write_new_file(); written != status_success) {
      return written;
    }
    return replace();
  }

 private:
  int fail(const char* what, int reason) {
    streams_.failure(path_, what, reason);
    return status_failure;
  }
  int fail_on(const char* file, const char* what, int reason) {
    streams_.line(path_) << what << " " << file << ": " << reason_text(reason) << "; nothing was changed";
    streams_.report.end_line(status_failure);
    return status_failure;
  }
  int refuse_line(const char* what, int status) {
    streams_.line(path_) << what;
    streams_.report.end_line(status);
    return status;
  }

  int read_numbers() {
    removed_ = static_cast<std::uint64_t*>(std::malloc(request_.count * sizeof(std::uint64_t)));
    if (removed_ == nullptr) {
      return fail("cannot hold the record numbers", ENOMEM);
    }
    bool refused = false;
    for (std::size_t k = 0; k < request_.count; ++k) {
      std::uint64_t number = 0;
      if (!read_record_number(request_.numbers[k], number) || number > whole_) {
        char digits[20];
        streams_.line(path_) << "no record " << request_.numbers[k] << " (the file holds " << decimal(whole_, digits)
                             << (whole_ == 1 ? " whole record)" : " whole records)");
        streams_.report.end_line(status_findings);
        refused = true;
      }
      removed_[k] = number;
    }
    if (refused) {
      return refuse_line("nothing was removed", status_findings);
    }
    std::sort(removed_, removed_ + request_.count);
    removed_count_ = static_cast<std::size_t>(std::unique(removed_, removed_ + request_.count) - removed_);
    return status_success;
  }

  int write_new_file() {
    system_floor::file_attributes attributes;
    if (system_calls::read_attributes(old_.descriptor(), attributes) != 0) {
      return fail("cannot tell its owner and permissions", errno);
    }
    // Made open to its owner alone; the old file's bits once it is ours.
    new_fd_ = create_new();
    if (new_fd_ < 0 && errno == EEXIST) {
      // Every rewrite makes its new file only while it holds the lock that
      // is now ours: one that is there was left by a rewrite that stopped.
      if (system_calls::unlink_file(names_.new_file) == 0) {
        streams_.line(path_) << "removed " << names_.new_file << ", left by a rewrite that did not end";
        streams_.report.end_line(status_success);
        new_fd_ = create_new();
      } else {
        errno = EEXIST;
      }
    }
    if (new_fd_ < 0) {
      return fail_on(names_.new_file, "cannot create", errno);
    }
    new_made_ = true;
    int reason = 0;
    // The old file's owner first (a change of owner clears set-id bits),
    // so that the register of its owner can still append to it.
    if (system_calls::set_owner(new_fd_, attributes) != 0) {
      reason = errno;
      return drop_new(names_.new_file, "cannot give the old file's owner to", reason);
    }
    if (system_calls::set_permissions(new_fd_, attributes) != 0) {
      reason = errno;
      return drop_new(names_.new_file, "cannot set the permissions of", reason);
    }
    if (!copy_records(old_.descriptor(), new_fd_, size_, removed_, removed_count_, reason)) {
      return drop_new(names_.new_file, "cannot write", reason);
    }
    if (system_calls::sync_file(new_fd_) != 0) {
      return drop_new(names_.new_file, "cannot sync", errno);
    }
    // Nobody knows the new file yet: the lock is granted at once, and keeps
    // appenders out of it until the folder is synced.
    new_locked_ = system_calls::try_lock_whole_file(new_fd_) == 0;
    return status_success;
  }

  int create_new() {
    return retry_interrupted(
        [&] { return system_calls::create_new_file(names_.new_file, system_floor::new_file_access::owner_only); });
  }

  int drop_new(const char* file, const char* what, int reason) {
    remove_new();
    return fail_on(file, what, reason);
  }

  void remove_new() {
    if (new_made_) {
      system_calls::unlink_file(names_.new_file);
      new_made_ = false;
    }
  }

  // The backup link; its name in names_.backup. False with the reason.
  bool make_backup(int& reason, const char*& failed_name) {
    backup_control control = request_.backup;
    if (control == backup_control::existing) {
      system_calls::file_identity first{};
      control = numbered_backup_name(path_, 1, names_.backup) && system_calls::identify_path(names_.backup, first) == 0
                    ? backup_control::numbered
                    : backup_control::simple;
    }
    if (control == backup_control::numbered) {
      for (std::uint64_t k = 1;; ++k) {
        if (!numbered_backup_name(path_, k, names_.backup)) {
          reason = ENAMETOOLONG;
          failed_name = path_;
          return false;
        }
        if (system_calls::link_file(path_, names_.backup) == 0) {
          return true;
        }
        if (errno != EEXIST) {
          reason = errno;
          failed_name = names_.backup;
          return false;
        }
      }
    }
    // none and simple: a link of our own first; simple then renames it over
    // the backup's name, which is replaced in one step.
    if (system_calls::link_file(path_, names_.own_link) != 0) {
      reason = errno;
      failed_name = names_.own_link;
      return false;
    }
    if (control == backup_control::none) {
      std::memcpy(names_.backup, names_.own_link, sizeof names_.backup);
      own_link_only_ = true;
      return true;
    }
    if (!join(names_.backup, path_, request_.suffix)) {
      reason = ENAMETOOLONG;
    } else if (system_calls::rename_file(names_.own_link, names_.backup) == 0) {
      return true;
    } else {
      reason = errno;
    }
    failed_name = names_.backup;
    system_calls::unlink_file(names_.own_link);
    return false;
  }

  int replace() {
    int reason = 0;
    const char* failed_name = nullptr;
    if (!make_backup(reason, failed_name)) {
      return drop_new(failed_name, "cannot make the backup", reason);
    }
    if (system_calls::rename_file(names_.new_file, path_) != 0) {
      reason = errno;
      remove_new();
      if (own_link_only_) {
        system_calls::unlink_file(names_.own_link);
      }
      return fail_on(names_.new_file, "cannot rename over the name", reason);
    }
    new_made_ = false;
    const int folder = retry_interrupted([&] { return system_calls::open_directory(names_.folder); });
    const bool synced = folder >= 0 && system_calls::sync_file(folder) == 0;
    reason = errno;
    if (folder >= 0) {
      system_calls::close(folder);
    }
    if (!synced) {
      return take_back(reason);
    }
    // The new file is released first: an appender that waited on the old one
    // goes to it next.
    system_calls::close(new_fd_);
    new_fd_ = -1;
    old_.close();
    int status = status_success;
    if (own_link_only_ && system_calls::unlink_file(names_.own_link) != 0) {
      streams_.line(path_) << "rewritten, but the second name of the old file, " << names_.own_link
                           << ", cannot be removed: " << reason_text(errno);
      streams_.report.end_line(status_failure);
      status = status_failure;
    }
    say_done();
    return status;
  }

  // The folder could not be synced after the rename: the rename is taken
  // back while the new file is still locked, so that nothing appended is
  // lost with it.
  int take_back(int reason) {
    console::text_writer& line = streams_.line(path_);
    line << "cannot sync the folder " << names_.folder << ": " << reason_text(reason);
    if (new_locked_ && system_calls::rename_file(names_.backup, path_) == 0) {
      line << "; the old file is back at the name, nothing was changed";
    } else {
      line << "; the change stands but may not outlast a crash, the old file is " << names_.backup;
    }
    streams_.report.end_line(status_failure);
    return status_failure;
  }

  void say_done() {
    char digits[20];
    char more[20];
    console::text_writer& out = streams_.out;
    out << path_ << ": ";
    if (request_.repair) {
      out << "the torn tail is cut off, " << decimal(whole_, digits) << " whole records kept";
    } else {
      out << decimal(removed_count_, digits) << (removed_count_ == 1 ? " record" : " records") << " removed, "
          << decimal(whole_ - removed_count_, more) << " kept";
    }
    if (own_link_only_) {
      out << "\n";
    } else {
      out << "; the old file is " << names_.backup << "\n";
    }
    if (!request_.repair && size_ % reg::record_size != 0) {
      streams_.line(path_) << "the torn tail is kept at the end (personreg-file repair cuts it)";
      streams_.report.end_line(status_success);
    }
  }

  const char* path_;
  const rewrite_request& request_;
  run_streams& streams_;
  rewrite_names& names_;
  reg::locked_data_file old_;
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
  static rewrite_names names;
  if (!join(names.new_file, path, ".rewrite-new") || !join(names.own_link, path, ".rewrite-old")) {
    streams.failure(path, "", ENAMETOOLONG);
    return status_failure;
  }
  folder_of(path, names.folder);
  rewrite job(path, request, streams, names);
  return job.run();
}

}  // namespace regfile
