// Reading numbers from a text held in memory: the cost of one number, white
// space before it included, as the dialogues read their answers.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bench/per_item.hpp"
#include "console/text_reader.hpp"
#include "numeric/widths.hpp"

namespace {

constexpr std::int64_t numbers_per_text = 1000;

// Whole numbers of every length and both signs, one per line, with a few in
// the other two bases, as a typed answer might be.
std::string whole_numbers_text() {
  static constexpr std::string_view samples[] = {"0",     "7",   "-12",        "365",    "1990", "-32768",
                                                 "70000", "+42", "2147483647", "0x7fff", "017",  "-1"};
  std::string text;
  for (std::int64_t i = 0; i < numbers_per_text; ++i) {
    text += samples[static_cast<std::size_t>(i) % std::size(samples)];
    text += '\n';
  }
  return text;
}

// Floating numbers with and without fraction and exponent.
std::string floats_text() {
  static constexpr std::string_view samples[] = {"1.5",       "-2.25",   "3",    "0.1",      "123456.789",
                                                 "-0.000375", "6.02e23", "1e-7", "16777215", "-3.4028235e38"};
  std::string text;
  for (std::int64_t i = 0; i < numbers_per_text; ++i) {
    text += samples[static_cast<std::size_t>(i) % std::size(samples)];
    text += '\n';
  }
  return text;
}

void read_long(benchmark::State& state) {
  const std::string text = whole_numbers_text();
  for (auto _ : state) {
    console::text_reader in(text, nullptr);
    numeric::widths::int32 value = 0;
    for (std::int64_t i = 0; i < numbers_per_text; ++i) {
      in.read_long(value);
      benchmark::DoNotOptimize(value);
    }
  }
  bench::report_items(state, numbers_per_text);
}
BENCHMARK(read_long);

void read_int(benchmark::State& state) {
  const std::string text = whole_numbers_text();
  for (auto _ : state) {
    console::text_reader in(text, nullptr);
    numeric::widths::int16 value = 0;
    for (std::int64_t i = 0; i < numbers_per_text; ++i) {
      in.read_int(value);
      benchmark::DoNotOptimize(value);
    }
  }
  bench::report_items(state, numbers_per_text);
}
BENCHMARK(read_int);

void read_float(benchmark::State& state) {
  const std::string text = floats_text();
  for (auto _ : state) {
    console::text_reader in(text, nullptr);
    float value = 0;
    for (std::int64_t i = 0; i < numbers_per_text; ++i) {
      in.read_float(value);
      benchmark::DoNotOptimize(value);
    }
  }
  bench::report_items(state, numbers_per_text);
}
BENCHMARK(read_float);

}  // namespace
