// The whole register dialogue, in this process, on a data file and standard
// input made from the fuzzer's bytes, with memory streams and a console that
// does nothing.
//
// Layout of the bytes: the first two give the length L of the file part
// (little-endian, cut to what is there), the third a repeat count r; the next
// L bytes, written r + 1 times over, make the data file (so that a short
// input can still make a file of tens of thousands of bytes, where the
// record count wraps); the rest is standard input.
//
// The data file lives in a directory of this process, made once. After the
// run: one cleared screen and three key waits; on standard error only the
// dialogue's own reports on what was typed (a name cut at 39 characters, an
// answer that was not a number, an input that ended inside a person) and the
// note on a file that does not end on a whole record; exit
// status 0, or 1 exactly when the input ended inside a person; the file
// begins with its original bytes, unchanged; it grew by a whole number of
// 48-byte records, no more than the persons asked for, each with its name's
// zero byte within the name field.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/fuzz_support.hpp"
#include "personreg/register_dialogue.hpp"
#include "tests/support/dialogue_run.hpp"

namespace {

using fuzz_support::check;
using test_support::counting_console;

constexpr std::size_t record_size = 48;
constexpr std::size_t name_size = 40;
constexpr std::size_t largest_file = 72 * 1024;  // past 65,568 bytes, where counting wraps

// The reports of the dialogue on what was typed, each on a line of its own.
constexpr std::string_view inside_a_person = "the input ended inside a person; the person was not saved\n";

bool only_reports_on_answers(std::string_view err) {
  while (!err.empty()) {
    const std::size_t end = err.find('\n');
    if (end == std::string_view::npos) {
      return false;  // every report is a whole line
    }
    const std::string_view line = err.substr(0, end + 1);
    const bool known =
        line.ends_with(inside_a_person) || line.ends_with(" was not a number; the person was not saved\n") ||
        line.ends_with("the name was cut at 39 characters; the rest of its line is read as the next answer\n") ||
        // A file that does not end on a whole record, said when the first
        // person is appended to it; the status stays as it is.
        line.find(" bytes past its last whole record; the persons appended now are read at another offset") !=
            std::string_view::npos;
    if (!known) {
      return false;
    }
    err.remove_prefix(end + 1);
  }
  return true;
}

// A directory of this process for the data file, removed at exit.
class scratch_directory {
 public:
  scratch_directory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fuzz-register-XXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr);
    directory_ = pattern;
    file_ = directory_ + "/inform.dat";
  }
  ~scratch_directory() {
    ::unlink(file_.c_str());
    ::rmdir(directory_.c_str());
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;
  const std::string& file() const { return file_; }

 private:
  std::string directory_;
  std::string file_;
};

void write_whole(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    check(put > 0);
    done += static_cast<std::size_t>(put);
  }
  check(::close(fd) == 0);
}

std::string read_whole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  check(fd >= 0);
  std::string bytes;
  char chunk[65536];
  for (ssize_t got = ::read(fd, chunk, sizeof chunk); got != 0; got = ::read(fd, chunk, sizeof chunk)) {
    check(got > 0);
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static scratch_directory scratch;
  if (size < 3) {
    return 0;
  }
  std::size_t part_length = static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8);
  if (part_length > size - 3) {
    part_length = size - 3;
  }
  const std::size_t copies = static_cast<std::size_t>(data[2]) + 1;
  const std::string_view part(reinterpret_cast<const char*>(data + 3), part_length);
  std::string original;
  for (std::size_t k = 0; k < copies && original.size() + part.size() <= largest_file; ++k) {
    original += part;
  }
  const std::string_view input(reinterpret_cast<const char*>(data + 3 + part_length), size - 3 - part_length);
  write_whole(scratch.file(), original);

  const test_support::dialogue_run run =
      test_support::run_dialogue(input, [&](auto& in, auto& out, auto& err, auto& services) {
        return personreg::run_register(in, out, err, services, scratch.file().c_str());
      });
  const std::string& out_text = run.out;
  const std::string& err_text = run.err;
  const int status = run.status;
  const counting_console& services = run.services;
  const std::string after = read_whole(scratch.file());
  check(::unlink(scratch.file().c_str()) == 0);

  const bool ended_inside_a_person = err_text.find(inside_a_person) != std::string::npos;
  check(status == (ended_inside_a_person ? 1 : 0));
  check(services.clears == 1 && services.waits == 3);
  check(only_reports_on_answers(err_text));
  check(after.size() >= original.size());
  check(std::memcmp(after.data(), original.data(), original.size()) == 0);
  const std::size_t growth = after.size() - original.size();
  check(growth % record_size == 0);
  check(growth / record_size <= count_of(out_text, "\n Input person information: "));
  for (std::size_t at = original.size(); at < after.size(); at += record_size) {
    check(std::memchr(after.data() + at, '\0', name_size) != nullptr);
  }
  return 0;
}
