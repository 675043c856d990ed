// The register's table row: the cost of writing one person into a memory
// writer, for a table as long as the largest file the register counts.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/per_item.hpp"
#include "console/text_writer.hpp"
#include "personreg/person.hpp"

namespace {

// Builds one fixed table before timing starts, then times passes that each write every row through
// a fresh writer into the same string, and reports time per row and bytes per second.
constexpr std::size_t table_length = 1365;

std::vector<personreg::person> make_table() {
  static constexpr std::string_view names[] = {"Ann", "Bartholomew Featherstonehaugh-Smythe", "Li",
                                               "Maria Josefa Rodriguez", "O"};
  std::vector<personreg::person> table(table_length);
  for (std::size_t i = 0; i < table.size(); ++i) {
    personreg::person& p = table[i];
    // The memcpy below brings no terminating zero, so this fill supplies it; the name field needs
    // room beyond the 36 characters of the longest sample.
    std::memset(&p, 0, sizeof p);
    const std::string_view name = names[i % std::size(names)];
    std::memcpy(p.name, name.data(), name.size());
    p.age = static_cast<numeric::widths::int16>(i % 100);
    // The three parts cycle at different lengths: i = 31 gives 1, 8 and 1931.
    p.birgh[0] = static_cast<numeric::widths::int16>(1 + i % 31);
    p.birgh[1] = static_cast<numeric::widths::int16>(1 + i % 12);
    p.birgh[2] = static_cast<numeric::widths::int16>(1900 + i % 125);
  }
  return table;
}

void table_rows(benchmark::State& state) {
  const std::vector<personreg::person> table = make_table();
  std::string sink;
  for (auto _ : state) {
    sink.clear();
    {
      // The inner scope destroys the writer within the timed pass, before sink is read.
      console::text_writer out(sink);
      for (const personreg::person& p : table) {
        out << p;
      }
    }
    benchmark::DoNotOptimize(sink.data());
  }
  bench::report_items(state, static_cast<std::int64_t>(table.size()));
  // sink still holds the last pass, and its size serves for all, as each writes the same table.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sink.size()));
}
BENCHMARK(table_rows);

}  // namespace
