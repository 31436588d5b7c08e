// The harness of the device-load benchmarks: every operator new of the
// program counted, a bank of instances of one device in a test circuit, and
// the timed loop that loads the bank in one precision and reports the heap
// allocations made while loading (a load must make none: "allocations per
// load" stays 0). Included by the one source of each benchmark, since it
// replaces the program's operator new.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "devices/load/ModeWord.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace load_bench {

inline std::atomic<long> allocations{0};

} // namespace load_bench

// Every operator new of the program is counted. The replacements pair malloc
// with free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  load_bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace load_bench {

inline constexpr int kInstances = 1000;

// The instances of one device in a circuit of the precision `conv` (0
// double, 3 80-bit, 5 binary128); the benchmark adds them and sets up.
struct LoadBank {
  LoadBank(const SPICEdev& dev, int conv) : device(dev), c(conv) {}

  // A node's solved value, in the binary128 solution too in that precision;
  // ground is left alone.
  void set(int node, double value) {
    if (node <= 0)
      return;
    c->solution[node] = value;
    if (c->precisionMode == PrecisionQuad)
      c->solutionQuad[node] = value;
  }
  void loadAll() {
    const auto load = c->precisionMode == PrecisionQuad       ? device.DEVinstLoadQuad
                      : c->precisionMode == PrecisionExtended ? device.DEVinstLoadExt
                                                              : device.DEVinstLoad;
    for (DEVinstance* instance : instances)
      load(c, instance, 0, &device);
  }
  // A DC load at the present solution, then the start of a backward-Euler
  // transient step of 1 ns from it.
  void beginTransientStep() {
    c->mode = modeDcOp;
    loadAll();
    c.beginTransient();
    c->integMethod = 1;
    c->integOrder = 1;
    c->integCoeffs[0] = 1e9L;
    c->integCoeffs[1] = -1e9L;
    c->timeStep = 1e-9;
  }

  const SPICEdev& device;
  passive_test::PassiveCircuit c;
  std::vector<DEVinstance*> instances;
};

// Times loads of the bank in `mode`, counting the allocations they make; the
// first load, which looks the binary128 cells up, is not timed.
inline void timeLoads(benchmark::State& state, LoadBank& bank, std::uint32_t mode) {
  bank.c->mode = mode;
  bank.loadAll();
  const long before = allocations.load();
  for (auto _ : state)
    bank.loadAll();
  state.counters["allocations per load"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                              benchmark::Counter::kAvgIterations);
  state.counters["instances"] = benchmark::Counter(static_cast<double>(kInstances),
                                                   benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(state.range(0) == 0 ? "double" : state.range(0) == 3 ? "80-bit" : "binary128");
}

} // namespace load_bench
