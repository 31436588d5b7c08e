// The IGBT load of 1,000 instances per precision, at a transient time point
// (the five charges integrated) and at a DC iterate, with the heap
// allocations made while loading counted: a load must make none
// ("allocations per load" stays 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "devices/load/ModeWord.h"
#include "devices/igbt/Igbt.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace {

std::atomic<long> allocations{0};

} // namespace

// Every operator new of the program is counted. The replacements pair malloc
// with free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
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

namespace {

using passive_test::PassiveCircuit;

constexpr int kInstances = 1000;

// 1,000 transistors of the default model spread over ten collector and seven
// gate nodes, conducting, each with its internal nodes near its operating
// point; a transient step has been taken from a nearby point.
struct IgbtBank {
  explicit IgbtBank(int conv) : c(conv) {
    DEVmodel* model = c.model(Hefner_IGBT_dev.name, "z");
    for (int k = 0; k < kInstances; ++k) {
      const std::string col = "c" + std::to_string(k % 10), g = "g" + std::to_string(k % 7);
      instances.push_back(c.add(model, ("z" + std::to_string(k)).c_str(), {col.c_str(), g.c_str(), "0"}));
    }
    c.setup();
    for (DEVinstance* z : instances) {
      const IGBT_instance& d = igbtInstance(z);
      set(d.nodes[igbtC], 2.0);
      set(d.nodes[igbtG], 10.0);
      set(d.nodes[igbtDrain], 1.14);
      set(d.nodes[igbtEmitter], 1.87);
      set(d.nodes[igbtQceb], 6956.0);
      set(d.nodes[igbtDvbcdt], 0.0);
    }
    c->mode = modeDcOp;
    loadAll();
    c.beginTransient();
    c->integMethod = 1;
    c->integOrder = 1;
    c->integCoeffs[0] = 1e9L;
    c->integCoeffs[1] = -1e9L;
    c->timeStep = 1e-9;
    const int n = c->solver->getSize(c->matrix);
    for (int i = 1; i <= n; ++i)
      set(i, static_cast<double>(c->solution[i]) + 0.01);
  }
  void set(int node, double value) {
    if (node <= 0)
      return;
    c->solution[node] = value;
    if (c->precisionMode == PrecisionQuad)
      c->solutionQuad[node] = value;
  }
  void loadAll() {
    const SPICEdev& device = Hefner_IGBT_dev;
    const auto load = c->precisionMode == PrecisionQuad       ? device.DEVinstLoadQuad
                      : c->precisionMode == PrecisionExtended ? device.DEVinstLoadExt
                                                              : device.DEVinstLoad;
    for (DEVinstance* z : instances)
      load(c, z, 0, &device);
  }
  PassiveCircuit c;
  std::vector<DEVinstance*> instances;
};

void loadBank(benchmark::State& state, std::uint32_t mode) {
  IgbtBank bank(static_cast<int>(state.range(0)));
  bank.c->mode = mode;
  bank.loadAll(); // the binary128 cells are looked up by the first load
  const long before = allocations.load();
  for (auto _ : state)
    bank.loadAll();
  state.counters["allocations per load"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                              benchmark::Counter::kAvgIterations);
  state.counters["instances"] = benchmark::Counter(static_cast<double>(kInstances),
                                                   benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(state.range(0) == 0 ? "double" : state.range(0) == 3 ? "80-bit" : "binary128");
}

void BM_IgbtTransientLoad(benchmark::State& state) { loadBank(state, modeTransient); }
void BM_IgbtDcLoad(benchmark::State& state) { loadBank(state, modeDcOp); }

BENCHMARK(BM_IgbtTransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IgbtDcLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
