#include "personreg/data_file_appender.hpp"

#include <cerrno>

#include "system/interrupted_retry.hpp"
#include "system/system_calls.hpp"

namespace personreg {

using system_floor::failure;
using system_floor::retry_interrupted;

namespace {

// How many times in a row one hold follows a name that was replaced under
// it before it keeps the file where the name last led.
constexpr int replacements_followed = 8;

// Why a write that stopped short with no errno stopped (a short write sets
// none): EFBIG when the file's end `end` reached the file-size limit, else
// ENOSPC, a full device.
int short_write_reason(system_floor::file_position end) {
  system_floor::file_position limit = 0;
  if (system_floor::file_size_limit(limit) == 0 && limit != system_floor::unlimited_file_size && end >= 0 &&
      end >= limit) {
    return EFBIG;
  }
  return ENOSPC;
}

// Cuts off the `piece` bytes that a short write just left at the end of
// `fd`, `path`: in append mode the position is the end of that piece. Only
// while it is still the end of the file: a record that a writer taking no
// lock wrote after it would go too. The position of the piece's end (-1 when
// it cannot be told); `cut_back` is the failure of the step that could not be
// made, none when the piece went or when it is no longer the end.
system_floor::file_position cut_piece(int fd, const char* path, system_floor::file_position piece, bool& cut,
                                      failure& cut_back) {
  cut = false;
  const system_floor::file_position end = system_floor::seek(fd, 0, system_floor::seek_from::current);
  if (end < 0) {
    cut_back = failure::of_error("cannot cut back", path, errno);
    return end;
  }
  const system_floor::file_position size = system_floor::file_size(fd);
  if (size < 0) {
    cut_back = failure::of_error("cannot cut back", path, errno);
  } else if (end >= piece && size == end) {
    cut = retry_interrupted([&] { return system_floor::truncate_file(fd, end - piece); }) == 0;
    if (!cut) {
      cut_back = failure::of_error("cannot cut back", path, errno);
    }
  }
  return end;
}

}  // namespace

failure data_file_appender::open(const char* path, system_floor::open_mode flags, console::report* report) {
  close();
  path_ = path;
  flags_ = flags;
  report_ = report;
  const open_result opened = open_data_file(path, flags, report);
  fd_ = opened.fd;
  return opened.failure;
}

held_at_name data_file_appender::hold() {
  for (int followed = 0;; ++followed) {
    lock_.emplace(fd_, path_, report_);
    system_floor::file_identity named{};
    system_floor::file_identity open_file{};
    if (system_floor::identify_path(path_, named) != 0) {
      // Never made again: the file is not created.
      const int reason = errno;
      return {failure::of_error("cannot open", path_, reason), reason == ENOENT, false};
    }
    if (system_floor::identify_open_file(fd_, open_file) == 0 && open_file == named) {
      return {{}, false, true};
    }
    if (followed == replacements_followed) {
      return {};
    }
    // Replaced (saved by renaming a new file over the name), or the open
    // file cannot be told: the name is opened again, by the rule of every
    // open, while the old file is still locked.
    const open_result opened = open_data_file(path_, flags_, report_);
    if (opened.failure.failed()) {
      return {opened.failure, false, false};
    }
    // The lock on the old file goes with it; the new one is locked and
    // checked as the first was.
    lock_.reset();
    system_floor::close(fd_);
    fd_ = opened.fd;
  }
}

appended data_file_appender::write_held(const record_bytes* records, std::size_t count) {
  appended result;
  const system_floor::file_position before = system_floor::file_size(fd_);
  if (before > 0) {
    result.torn_tail = static_cast<std::uint32_t>(before % system_floor::file_position{record_size});
  } else if (before < 0 && count > 1) {
    // The length is what a failure cuts back to. One record needs none: its
    // piece is cut from where its write ended.
    result.failure = failure::of_error("cannot write", path_, errno);
    return result;
  }
  for (std::size_t k = 0; k < count; ++k) {
    bool whole = false;
    for (int attempt = 0; attempt < 2 && !whole; ++attempt) {
      // One write for the whole record: in append mode the system puts it at
      // the end in one piece, so records of other appenders cannot come
      // between its bytes.
      const system_floor::byte_count put =
          retry_interrupted([&] { return system_floor::write(fd_, records[k].data(), records[k].size()); });
      if (put < 0) {
        result.failure = failure::of_error("cannot write", path_, errno);
        break;
      }
      whole = static_cast<std::size_t>(put) == record_size;
      if (!whole) {
        // Only once the piece is cut back is the whole record tried again.
        bool cut = false;
        const system_floor::file_position end =
            cut_piece(fd_, path_, static_cast<system_floor::file_position>(put), cut, result.cut_back);
        result.failure = failure::of_error("cannot write", path_, short_write_reason(end));
        if (!cut) {
          result.piece_left = true;
          result.piece = static_cast<std::size_t>(put);
          return result;
        }
      }
    }
    if (!whole) {
      break;
    }
    result.failure = {};
    ++result.written;
  }
  if (result.failure.failed() && result.written != 0) {
    // Back to the length before the call, while what it wrote is still the
    // end of the file.
    const system_floor::file_position ours = static_cast<system_floor::file_position>(result.written * record_size);
    const system_floor::file_position size = system_floor::file_size(fd_);
    if (size < 0) {
      result.cut_back = failure::of_error("cannot cut back", path_, errno);
    } else if (size == before + ours) {
      if (retry_interrupted([&] { return system_floor::truncate_file(fd_, before); }) == 0) {
        result.written = 0;
        return result;
      }
      result.cut_back = failure::of_error("cannot cut back", path_, errno);
    }
    result.piece_left = true;
  }
  return result;
}

appended data_file_appender::append(const record_bytes* records, std::size_t count) {
  if (fd_ < 0) {
    return {.failure = failure::of_error("cannot write", path_, EBADF)};
  }
  // The check of the name, the writes and their repair under the lock:
  // another appender cannot write between them.
  const held_at_name held = hold();
  appended result;
  if (held.failure.failed()) {
    result.failure = held.failure;
    result.name_gone = held.name_gone;
  } else {
    result = write_held(records, count);
  }
  release();
  return result;
}

failure data_file_appender::close() {
  lock_.reset();
  if (fd_ < 0) {
    return {};
  }
  // EINTR still closes the descriptor and loses nothing: every record was
  // written when it was appended.
  const int closed = system_floor::close_with_interrupt_as_closed(fd_);
  fd_ = -1;
  if (closed != 0) {
    return failure::of_error("cannot close", path_, errno);
  }
  return {};
}

}  // namespace personreg
