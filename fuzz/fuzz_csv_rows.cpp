// The import's CSV reader (as `list --format csv` and spreadsheets write
// it) on the fuzzer's bytes as the whole input, with the checks of
// import_rows_checks.hpp.

#include <cstddef>
#include <cstdint>

#include "fuzz/import_rows_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::check_reader(personreg_file::read_csv_rows, data, size);
  return 0;
}
