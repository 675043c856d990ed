#pragma once
// The figure every microbenchmark here reports: the cost of one item.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

// Counts `items_per_iteration` items a pass, as items_per_second, and adds
// the inverse, the time of one item, as the counter per_item (shown in ns).
inline void report_items(benchmark::State& state, std::int64_t items_per_iteration) {
  const std::int64_t items = state.iterations() * items_per_iteration;
  state.SetItemsProcessed(items);
  // A rate inverted: seconds per item, printed with its prefix (21.4ns).
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace bench
