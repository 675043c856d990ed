#include "personreg-file/report.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "personreg-file/command_line.hpp"
#include "personreg-file/hex_digits.hpp"

namespace personreg_file {

namespace {

void write_failure(console::report_line& line, const system_floor::failure& failed) {
  if (failed.what != nullptr && *failed.what != '\0') {
    line << failed.what << ": ";
  }
  line << system_floor::reason_text(failed);
}

// A byte that no shell reads as anything but itself, anywhere in a word
// ('=' only after the first byte: zsh expands a word that begins with it).
bool stands_for_itself(char byte, bool first) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
    return true;
  }
  return std::strchr("_-./+,:@%", byte) != nullptr || (byte == '=' && !first);
}

bool is_control(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7F;
}

// A file name as one word of the shell: as it is where every byte stands
// for itself; else in single quotes (a quote in it as '\''), or, when it
// holds a control byte (a line end), as $'...' with such bytes as \xHH so
// that the hint stays on its line.
void write_shell_word(console::text_writer& out, std::string_view name) {
  bool plain = !name.empty();
  bool controls = false;
  for (std::size_t at = 0; at < name.size(); ++at) {
    plain = plain && stands_for_itself(name[at], at == 0);
    controls = controls || is_control(name[at]);
  }
  if (plain) {
    out << name;
    return;
  }
  if (!controls) {
    out << "'";
    for (const char byte : name) {
      out << (byte == '\'' ? std::string_view("'\\''") : std::string_view(&byte, 1));
    }
    out << "'";
    return;
  }
  out << "$'";
  for (const char byte : name) {
    if (is_control(byte)) {
      const auto value = static_cast<unsigned char>(byte);
      const char escape[4] = {'\\', 'x', hex_digits[value >> 4u], hex_digits[value & 0xFu]};
      out << std::string_view(escape, 4);
    } else if (byte == '\'' || byte == '\\') {
      const char escape[2] = {'\\', byte};
      out << std::string_view(escape, 2);
    } else {
      out << std::string_view(&byte, 1);
    }
  }
  out << "'";
}

}  // namespace

console::text_writer& operator<<(console::text_writer& out, const command_hint& hint) {
  out << "personreg-file ";
  if (std::strcmp(hint.file, default_data_file) != 0) {
    out << "--file ";
    write_shell_word(out, hint.file);
    out << " ";
  }
  return out << hint.command;
}

void run_streams::failure(const system_floor::failure& failed, int status) {
  file_line line(*this, failed.file, status);
  write_failure(line, failed);
}

void run_streams::open_failure(const system_floor::failure& failed) {
  file_line line(*this, failed.file, system_failure_status);
  write_failure(line, failed);
  if (failed.is_error(ENOENT)) {
    line << " (an empty register is made with: " << command_hint{failed.file, "create"} << ")";
  }
}

void refuse_torn_tail(run_streams& streams, const char* path, std::uint64_t tail, const char* nothing) {
  file_line line(streams, path, refusal_status);
  line << "a torn tail of " << tail << (tail == 1 ? " byte" : " bytes")
       << " after the last whole record: what is appended would be read out of step; " << nothing << " ("
       << command_hint{path, "repair"} << " cuts it)";
}

}  // namespace personreg_file
