// The calculator's extended arithmetic on both paths, side by side: the x87
// hardware (where long double is that format) and the software type. Each
// row is the cost of one operation (per_item) on operands of the sizes the
// float path meets: float parts, cosines and sines, and values made of them.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/per_item.hpp"
#include "numeric/extended_real.hpp"
#include "numeric/x87_extended.hpp"

namespace {

constexpr std::int64_t operands_per_pass = 1024;

struct operand_set {
  std::vector<float> parts;     // float parts of a complex number
  std::vector<double> factors;  // cosines and sines
};

const operand_set& operands() {
  static const operand_set set = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> part(-1000.0f, 1000.0f);
    std::uniform_real_distribution<double> factor(-1.0, 1.0);
    operand_set s;
    for (std::int64_t i = 0; i < operands_per_pass; ++i) {
      s.parts.push_back(part(rng));
      s.factors.push_back(factor(rng));
    }
    return s;
  }();
  return set;
}

// The operands widened once, for the rows of a single operation.
template <class X>
std::vector<X> widened_parts() {
  std::vector<X> v;
  for (const float f : operands().parts) {
    v.push_back(X(f));
  }
  return v;
}

template <class X>
void widen_float(benchmark::State& state) {
  const std::vector<float>& parts = operands().parts;
  for (auto _ : state) {
    for (const float f : parts) {
      X x(f);
      benchmark::DoNotOptimize(x);
    }
  }
  bench::report_items(state, operands_per_pass);
}

template <class X, class Operation>
void binary(benchmark::State& state, Operation operation) {
  const std::vector<X> x = widened_parts<X>();
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      X r = operation(x[i], x[(i + 1) % x.size()]);
      benchmark::DoNotOptimize(r);
    }
  }
  bench::report_items(state, operands_per_pass);
}

template <class X>
void add(benchmark::State& state) {
  binary<X>(state, [](const X& a, const X& b) { return a + b; });
}
template <class X>
void multiply(benchmark::State& state) {
  binary<X>(state, [](const X& a, const X& b) { return a * b; });
}
template <class X>
void divide(benchmark::State& state) {
  binary<X>(state, [](const X& a, const X& b) { return a / b; });
}

template <class X>
void round_to_double(benchmark::State& state) {
  const std::vector<X> x = widened_parts<X>();
  std::vector<X> quotients;
  for (std::size_t i = 0; i < x.size(); ++i) {
    quotients.push_back(x[i] / x[(i + 1) % x.size()]);  // all 64 bits in use
  }
  for (auto _ : state) {
    for (const X& q : quotients) {
      double d = q.to_double();
      benchmark::DoNotOptimize(d);
    }
  }
  bench::report_items(state, operands_per_pass);
}

// The steps of the float product, as the calculator makes them: a sum of
// squares rounded to double, a quotient rounded to double, and a modulus
// times a cosine rounded to float.
template <class X>
void product_steps(benchmark::State& state) {
  const operand_set& s = operands();
  for (auto _ : state) {
    for (std::size_t i = 0; i < s.parts.size(); ++i) {
      const X re(s.parts[i]);
      const X im(s.parts[(i + 1) % s.parts.size()]);
      double sum = (re * re + im * im).to_double();
      double quotient = (im / re).to_double();
      float part = (re * X(s.factors[i])).to_float();
      benchmark::DoNotOptimize(sum);
      benchmark::DoNotOptimize(quotient);
      benchmark::DoNotOptimize(part);
    }
  }
  bench::report_items(state, operands_per_pass);
}

#if NUMERIC_X87_EXTENDED
#define BOTH_PATHS(f)                           \
  BENCHMARK_TEMPLATE(f, numeric::x87_extended); \
  BENCHMARK_TEMPLATE(f, numeric::extended_real)
#else
#define BOTH_PATHS(f) BENCHMARK_TEMPLATE(f, numeric::extended_real)
#endif

BOTH_PATHS(widen_float);
BOTH_PATHS(add);
BOTH_PATHS(multiply);
BOTH_PATHS(divide);
BOTH_PATHS(round_to_double);
BOTH_PATHS(product_steps);

}  // namespace
