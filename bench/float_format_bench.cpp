// The floating format: the cost of the text of one float, alone and as an
// item written into a memory writer.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bench/per_item.hpp"
#include "console/text_writer.hpp"
#include "numeric/float_format.hpp"

namespace {

// Fixed and scientific notation, whole and fractional values, both signs,
// the largest and smallest magnitudes.
constexpr std::array<float, 16> samples{
    0.0f,     1.5f,           -2.25f,          0.1f,   123456.789f, -0.000375f,  16777215.0f, 1e-7f,
    6.02e23f, -3.4028235e38f, 1.17549435e-38f, 1e-45f, 7.0f,        -9999999.0f, 3.14159265f, 1e6f};

void format_float_alone(benchmark::State& state) {
  numeric::float_text room;
  for (auto _ : state) {
    for (const float value : samples) {
      const std::string_view text = numeric::format_float(value, room);
      benchmark::DoNotOptimize(text.data());
      benchmark::DoNotOptimize(text.size());
    }
  }
  bench::report_items(state, static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(format_float_alone);

void float_into_writer(benchmark::State& state) {
  std::string sink;
  for (auto _ : state) {
    sink.clear();
    {
      console::text_writer out(sink);
      for (const float value : samples) {
        out << value;
      }
    }
    benchmark::DoNotOptimize(sink.data());
  }
  bench::report_items(state, static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(float_into_writer);

}  // namespace
