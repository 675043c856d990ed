#include "personreg-file/appending.hpp"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "personreg-file/folder_of.hpp"
#include "personreg-file/import_rows.hpp"
#include "personreg-file/rewrite.hpp"
#include "personreg/data_file_appender.hpp"
#include "system/interrupted_retry.hpp"
#include "system/system_calls.hpp"

namespace personreg_file {

using system_floor::failure;
using system_floor::failure_kind;
using system_floor::retry_interrupted;

namespace {

// Appends the one record of an add under the lock; the status.
int append_one(const char* path, const personreg::record_bytes& record, run_streams& streams) {
  personreg::data_file_appender file;
  failure opened = file.open(path, system_floor::open_mode::write | system_floor::open_mode::append, &streams.report);
  personreg::held_at_name held;
  if (!opened.failed()) {
    held = file.hold();
    opened = held.failure;
  }
  if (held.name_gone) {
    file_line(streams, path, system_failure_status)
        << system_floor::reason_text(failure::of_kind("", path, failure_kind::name_gone)) << "; nothing was appended";
    return system_failure_status;
  }
  if (opened.failed()) {
    opened.what = "cannot open for appending";
    streams.open_failure(opened);
    return system_failure_status;
  }
  // After a torn tail the record would be read out of step: the tail's
  // bytes as the start of its name.
  const system_floor::file_position length = system_floor::file_size(file.descriptor());
  if (length < 0) {
    streams.failure(failure::of_error("cannot tell its length", path, errno));
    return system_failure_status;
  }
  if (const auto tail = static_cast<std::uint64_t>(length) % personreg::record_size; tail != 0) {
    refuse_torn_tail(streams, path, tail, "nothing was added");
    return refusal_status;
  }
  const personreg::appended done = file.write_held(&record, 1);
  if (done.saved()) {
    // Reported only once it outlasts a power loss: synced under the lock,
    // and closed. The register makes no such sync: one write per person is
    // all its dialogue promises, and its image holds no sync at all.
    failure kept;
    if (system_floor::sync_file(file.descriptor()) != 0) {
      kept = failure::of_error("cannot sync", path, errno);
    }
    if (const failure closed = file.close(); !kept.failed()) {
      kept = closed;
    }
    if (kept.failed()) {
      file_line(streams, path, system_failure_status) << kept << "; the person is added, but may not outlast a crash";
      return system_failure_status;
    }
    return unchanged_status;
  }
  file_line line(streams, path, system_failure_status);
  if (!done.piece_left) {
    line << "nothing was appended: " << system_floor::reason_text(done.failure);
    return system_failure_status;
  }
  // One record: no whole one of it is left, only the piece its write made.
  line << "the person is not added: " << system_floor::reason_text(done.failure) << "; ";
  if (done.cut_back.failed()) {
    line << done.cut_back << ", so the " << done.piece << " bytes written of it are left in the file ("
         << command_hint{path, "repair"} << " cuts them)";
  } else {
    line << "the " << done.piece << " bytes written of it are left in the file: another writer's bytes follow them";
  }
  return system_failure_status;
}

// Reads all of `fd`, which `shown` names, into a block from malloc.
failure read_whole(int fd, const char* shown, char*& text, std::size_t& size) {
  std::size_t capacity = 64 * 1024;
  text = static_cast<char*>(std::malloc(capacity));
  size = 0;
  if (text == nullptr) {
    return failure::of_error("cannot read", shown, ENOMEM);
  }
  for (;;) {
    if (size == capacity) {
      void* grown = std::realloc(text, capacity * 2);
      if (grown == nullptr) {
        return failure::of_error("cannot read", shown, ENOMEM);
      }
      text = static_cast<char*>(grown);
      capacity *= 2;
    }
    const system_floor::byte_count got =
        retry_interrupted([&] { return system_floor::read(fd, text + size, capacity - size); });
    if (got < 0) {
      return failure::of_error("cannot read", shown, errno);
    }
    if (got == 0) {
      return {};
    }
    size += static_cast<std::size_t>(got);
  }
}

// Syncs the new file at `path`, open on `fd`, and closes it; then syncs
// `folder`, its folder (null when its name could not be held).
failure make_durable(const char* path, int fd, const char* folder) {
  const bool synced = system_floor::sync_file(fd) == 0;
  const int sync_error = errno;
  if (system_floor::close_with_interrupt_as_closed(fd) != 0) {
    return failure::of_error("cannot close after creating", path, errno);
  }
  if (!synced) {
    return failure::of_error("cannot sync", path, sync_error);
  }
  if (folder == nullptr) {
    return failure::of_error("cannot sync the folder of", path, ENOMEM);
  }
  failure result;
  const int folder_fd = retry_interrupted([&] { return system_floor::open_directory(folder); });
  if (folder_fd < 0 || system_floor::sync_file(folder_fd) != 0) {
    result = failure::of_error("cannot sync the folder", folder, errno);
  }
  if (folder_fd >= 0) {
    system_floor::close(folder_fd);
  }
  return result;
}

class refusal_report final : public row_listener {
 public:
  refusal_report(const char* input, run_streams& streams) : input_(input), streams_(streams) {}
  void on_refused(std::size_t line, const char* why) override {
    input_line(streams_, input_, line, refusal_status) << why;
  }

 private:
  const char* input_;
  run_streams& streams_;
};

}  // namespace

int add_person(const char* path, char* const* operands, [[maybe_unused]] std::size_t count, run_streams& streams) {
  // The command line gives add exactly its five operands.
  assert(count == 5);
  const std::string_view numbers[4] = {operands[1], operands[2], operands[3], operands[4]};
  personreg::record_bytes record{};
  if (const char* why = make_record(operands[0], numbers, nullptr, record)) {
    file_line(streams, path, refusal_status) << "the person is refused: " << why;
    return refusal_status;
  }
  return append_one(path, record, streams);
}

int import_persons(const char* path, const char* input, bool format_given, output_format format, bool past_count,
                   run_streams& streams) {
  // The command line refuses --format=text for import.
  assert(!format_given || format != output_format::text);
  const bool from_standard_input = std::strcmp(input, "-") == 0;
  const char* shown = from_standard_input ? "standard input" : input;
  int fd = 0;
  if (!from_standard_input) {
    fd = retry_interrupted([&] {
      return system_floor::open_above_standard(input,
                                               system_floor::open_mode::read | system_floor::open_mode::close_on_exec);
    });
    if (fd < 0) {
      streams.failure(failure::of_error("cannot open", shown, errno));
      return system_failure_status;
    }
  }
  char* text = nullptr;
  std::size_t size = 0;
  const failure read = read_whole(fd, shown, text, size);
  if (!from_standard_input) {
    system_floor::close(fd);
  }
  if (read.failed()) {
    std::free(text);
    streams.failure(read);
    return system_failure_status;
  }
  // Without --format, an input that starts with '[' or '{' is JSON.
  const std::string_view whole(text, size);
  const bool json = format_given ? format != output_format::csv : input_is_json(whole);
  import_rows rows;
  refusal_report refusals(shown, streams);
  const bool complete = json ? read_json_rows(whole, rows, refusals) : read_csv_rows(whole, rows, refusals);
  std::free(text);
  if (rows.out_of_memory) {
    streams.failure(failure::of_error("cannot hold the rows", shown, ENOMEM));
    return system_failure_status;
  }
  if (!complete || rows.refused != 0) {
    file_line line(streams, path, refusal_status);
    if (complete) {
      line << rows.refused << (rows.refused == 1 ? " row" : " rows") << " refused; ";
    }
    line << "nothing was imported";
    return refusal_status;
  }
  if (rows.count == 0) {
    return unchanged_status;
  }
  rewrite_request request;
  request.kind = rewrite_kind::import;
  request.added = rows.records;
  request.added_count = rows.count;
  request.past_count = past_count;
  request.backup = backup_control::none;
  return rewrite_data_file(path, request, streams);
}

int create_data_file(const char* path, run_streams& streams) {
  const int fd = retry_interrupted(
      [&] { return system_floor::create_new_file(path, system_floor::new_file_access::as_umask_allows); });
  if (fd < 0) {
    const failure created = failure::of_error("cannot create", path, errno);
    const int status = created.is_error(EEXIST) ? refusal_status : system_failure_status;
    streams.failure(created, status);
    return status;
  }
  // The new name outlasts a power loss once the file and its folder are
  // synced. One that cannot be synced stays: a register may already be
  // appending to it.
  char* folder = static_cast<char*>(std::malloc(std::strlen(path) + 2));
  if (folder != nullptr) {
    folder_of(path, folder);
  }
  const failure made = make_durable(path, fd, folder);
  if (made.failed()) {
    file_line(streams, path, system_failure_status) << made << "; the file is made, but may not outlast a crash";
  }
  std::free(folder);  // after the line, which may name it
  return made.failed() ? system_failure_status : unchanged_status;
}

}  // namespace personreg_file
