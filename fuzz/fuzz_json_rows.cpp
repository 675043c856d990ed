// The import's JSON reader, which tells an array from JSON lines by the
// first character, on the fuzzer's bytes as the whole input, with the checks
// of import_rows_checks.hpp. The seeds are arrays, as `list --format json`
// writes them; fuzz_json_lines_rows starts from JSON lines.

#include <cstddef>
#include <cstdint>

#include "fuzz/import_rows_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::check_reader(personreg_file::read_json_rows, data, size);
  return 0;
}
