// The VMOS load of 1,000 instances per precision, at a transient time point
// (the five charges integrated) and at a DC iterate, with the heap
// allocations made while loading counted: a load must make none
// ("allocations per load" stays 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "devices/load/ModeWord.h"
#include "devices/vmos/Vmos.h"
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

// 1,000 transistors with series resistances and every capacitance, spread
// over ten drain and seven gate nodes, conducting, each with its internal
// nodes near its operating point; a transient step has been taken from a
// nearby point.
struct VmosBank {
  explicit VmosBank(int conv) : c(conv) {
    c->temperature = c.options().nomTemp = 300.15;
    DEVmodel* model = c.model(VMOS_DC_dev.name, "vm");
    const std::pair<const char*, double> params[] = {
        {"kp", 2},         {"vto", 2},       {"lambda", 0.01}, {"gamma", 0.5},   {"rd", 0.1},
        {"rs", 0.05},      {"rg", 10},       {"cgso", 1e-9},   {"cgdmin", 1e-10}, {"cgdmax", 1e-9},
        {"cgbo", 1e-11},   {"cbd", 1e-10},   {"cbs", 2e-10},   {"cjsw", 1e-11}};
    for (const auto& [keyword, value] : params)
      c.setModel(model, keyword, value);
    for (int k = 0; k < kInstances; ++k) {
      const std::string d = "d" + std::to_string(k % 10), g = "g" + std::to_string(k % 7);
      instances.push_back(c.add(model, ("m" + std::to_string(k)).c_str(), {d.c_str(), g.c_str(), "0", "0"}));
    }
    c.setup();
    for (DEVinstance* m : instances) {
      const VMOS_instance& d = vmosInstance(m);
      set(d.nodes[vmosD], 3.0);
      set(d.nodes[vmosG], 5.0);
      set(d.nodes[vmosDp], 2.9);
      set(d.nodes[vmosGp], 5.0);
      set(d.nodes[vmosSp], 0.1);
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
    const SPICEdev& device = VMOS_DC_dev;
    const auto load = c->precisionMode == PrecisionQuad       ? device.DEVinstLoadQuad
                      : c->precisionMode == PrecisionExtended ? device.DEVinstLoadExt
                                                              : device.DEVinstLoad;
    for (DEVinstance* m : instances)
      load(c, m, 0, &device);
  }
  PassiveCircuit c;
  std::vector<DEVinstance*> instances;
};

void loadBank(benchmark::State& state, std::uint32_t mode) {
  VmosBank bank(static_cast<int>(state.range(0)));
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

void BM_VmosTransientLoad(benchmark::State& state) { loadBank(state, modeTransient); }
void BM_VmosDcLoad(benchmark::State& state) { loadBank(state, modeDcOp); }

BENCHMARK(BM_VmosTransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VmosDcLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
