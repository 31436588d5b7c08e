// The cost of one transient time point of a lossy line against the number of
// time points already stored: the kernel coefficients over every stored point
// (the model's work at a point's first iteration), the convolution sums of
// the instance load, and the acceptance. Every stored point takes part, so
// the cost per point should grow linearly with their number and no faster:
// the "per stored point" counter should stay flat across the sizes.
#include <benchmark/benchmark.h>

#include <cmath>

#include "devices/load/ModeWord.h"
#include "devices/ltra/Ltra.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace {

using passive_test::PassiveCircuit;

// A line with `stored` accepted points of a smooth port waveform.
struct LineAtPoint {
  LineAtPoint(bool rlc, int stored) {
    model = c.model(LTRA_dev.name, "lm");
    const std::pair<const char*, double> rcParams[] = {{"r", 1e3}, {"c", 1e-9}, {"len", 1}};
    const std::pair<const char*, double> rlcParams[] = {{"r", 10}, {"l", 1e-9}, {"c", 1e-12}, {"len", 1}};
    if (rlc)
      for (const auto& [name, value] : rlcParams)
        c.setModel(model, name, value);
    else
      for (const auto& [name, value] : rcParams)
        c.setModel(model, name, value);
    line = c.add(model, "o1", {"a", "0", "b", "0"});
    c.setup();
    c->mode = modeTransient;
    for (int k = 0; k < stored; ++k) {
      c->time = k * kStep;
      c->solution[c.node("a")] = std::sin(1e8 * c->time);
      c->solution[c.node("b")] = 0.5 * std::sin(1e8 * c->time - 1);
      LTRA_dev.DEVaccept(c, model, false, nullptr);
    }
    c->time = stored * kStep;
  }
  static constexpr double kStep = 1e-11;
  PassiveCircuit c;
  DEVmodel* model;
  DEVinstance* line;
};

// The first iteration of a time point: kernel coefficients and inputs.
void convolutionPerPoint(benchmark::State& state, bool rlc) {
  const int stored = static_cast<int>(state.range(0));
  LineAtPoint at(rlc, stored);
  at.c->mode = modeTransient | initPredict;
  for (auto _ : state) {
    ltraModelPreload(at.c, ltraModel(at.model));
    LTRA_dev.DEVinstLoad(at.c, at.line, 0, &LTRA_dev);
    benchmark::DoNotOptimize(ltraInstance(at.line).input1);
  }
  state.SetComplexityN(stored);
  state.counters["per stored point"] =
      benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_RcLinePoint(benchmark::State& state) { convolutionPerPoint(state, false); }
void BM_RlcLinePoint(benchmark::State& state) { convolutionPerPoint(state, true); }

// A whole run of points: each point's coefficients, load and acceptance, so
// that the stored history grows as in a transient.
void BM_RcLineRun(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  for (auto _ : state) {
    LineAtPoint at(false, 1);
    for (int k = 1; k < points; ++k) {
      at.c->time = k * LineAtPoint::kStep;
      at.c->mode = modeTransient | initPredict;
      ltraModelPreload(at.c, ltraModel(at.model));
      LTRA_dev.DEVinstLoad(at.c, at.line, 0, &LTRA_dev);
      LTRA_dev.DEVaccept(at.c, at.model, false, nullptr);
    }
  }
  state.SetComplexityN(points);
}

BENCHMARK(BM_RcLinePoint)->RangeMultiplier(2)->Range(1 << 10, 1 << 15)->Complexity(benchmark::oN);
BENCHMARK(BM_RlcLinePoint)->RangeMultiplier(2)->Range(1 << 10, 1 << 15)->Complexity(benchmark::oN);
BENCHMARK(BM_RcLineRun)->RangeMultiplier(2)->Range(1 << 10, 1 << 13)->Complexity(benchmark::oNSquared)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
