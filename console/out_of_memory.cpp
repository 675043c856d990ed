#include "console/out_of_memory.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/diagnostics.hpp"
#include "console/report.hpp"
#include "numeric/decimal_text.hpp"
#include "system/system_calls.hpp"

namespace console {

void end_run_out_of_memory(std::size_t size) noexcept {
  static constexpr char before[] = ": out of memory: ";
  static constexpr char after[] = " bytes could not be allocated, the run ends here\n";
  char line[64 + sizeof before + numeric::wide_decimal_room + sizeof after];
  // The dialogue's name, as every report carries it; before a dialogue
  // began, the name the program was started by.
  const char* const program =
      diagnostics::program_name() != nullptr ? diagnostics::program_name() : system_floor::started_name();
  std::size_t used = std::strlen(program);
  used = used < 64 ? used : 64;
  std::copy_n(program, used, line);  // the line is written by its length
  std::memcpy(line + used, before, sizeof before - 1);
  used += sizeof before - 1;
  used = static_cast<std::size_t>(numeric::put_decimal(line + used, std::uint64_t{size}) - line);
  std::memcpy(line + used, after, sizeof after - 1);
  used += sizeof after - 1;
  // Not into a data file that standard error is (diagnostics.hpp).
  if (!diagnostics::errors_kept_off()) {
    [[maybe_unused]] const system_floor::byte_count written = system_floor::write(2, line, used);
  }
  system_floor::end_process_now(system_failure_status);
}

}  // namespace console
