// The level-2 MOSFET load of 1,000 instances per precision (velocity
// saturation, subthreshold slope, junction depth and depletion-width length
// modulation all on), at a transient time point (channel, junctions, Meyer
// and junction charges integrated, or the charge-model variant's charges)
// and at a DC iterate, with the heap allocations made while loading
// counted: a load must make none ("allocations per load" stays 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "devices/load/ModeWord.h"
#include "devices/mos2/Mos2.h"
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

// 1,000 transistors of one model with series resistances, junction and gate
// capacitances, spread over ten drain and ten gate nodes, at a point where
// they conduct; a transient step has been taken from a nearby point.
struct MosBank {
  MosBank(const SPICEdev& device, int conv) : dev(device), c(conv) {
    DEVmodel* model = c.model(dev.name, "nm");
    for (const auto& [keyword, value] :
         {std::pair{"vto", 0.8}, std::pair{"kp", 5e-5}, std::pair{"gamma", 0.4}, std::pair{"nsub", 1e16},
          std::pair{"vmax", 5e4}, std::pair{"neff", 1.0}, std::pair{"nfs", 1e11}, std::pair{"xj", 3e-7},
          std::pair{"rd", 10.0}, std::pair{"rs", 10.0}, std::pair{"tox", 2e-8}, std::pair{"cgso", 3e-10},
          std::pair{"cgdo", 3e-10}, std::pair{"cj", 2e-4}})
      c.setModel(model, keyword, value);
    for (int k = 0; k < kInstances; ++k) {
      const std::string d = "d" + std::to_string(k % 10), g = "g" + std::to_string(k % 7);
      DEVinstance* m = c.add(model, ("m" + std::to_string(k)).c_str(), {d.c_str(), g.c_str(), "0", "0"});
      c.set(m, "w", 10e-6);
      c.set(m, "l", 2e-6);
      c.set(m, "ad", 20e-12);
      c.set(m, "as", 20e-12);
      instances.push_back(m);
    }
    c.setup();
    const int n = c->solver->getSize(c->matrix);
    for (int i = 1; i <= n; ++i) {
      c->solution[i] = 0.5 + 0.25 * (i % 9);
      if (conv == 5)
        c->solutionQuad[i] = c->solution[i];
    }
    c->mode = modeDcOp;
    loadAll();
    c.beginTransient();
    c->integMethod = 1;
    c->integOrder = 1;
    c->integCoeffs[0] = 1e9L;
    c->integCoeffs[1] = -1e9L;
    c->timeStep = 1e-9;
    for (int i = 1; i <= n; ++i) {
      c->solution[i] += 0.01;
      if (conv == 5)
        c->solutionQuad[i] = c->solution[i];
    }
  }
  void loadAll() {
    const auto load = c->precisionMode == PrecisionQuad       ? dev.DEVinstLoadQuad
                      : c->precisionMode == PrecisionExtended ? dev.DEVinstLoadExt
                                                              : dev.DEVinstLoad;
    for (DEVinstance* m : instances)
      load(c, m, 0, &dev);
  }
  const SPICEdev& dev;
  PassiveCircuit c;
  std::vector<DEVinstance*> instances;
};

void loadBank(benchmark::State& state, const SPICEdev& device, std::uint32_t mode) {
  MosBank bank(device, static_cast<int>(state.range(0)));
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

void BM_Mos2TransientLoad(benchmark::State& state) { loadBank(state, MOS2_DC_dev, modeTransient); }
void BM_Mos2DcLoad(benchmark::State& state) { loadBank(state, MOS2_DC_dev, modeDcOp); }
void BM_Mos2ChargeModelTransientLoad(benchmark::State& state) { loadBank(state, MOS2_DC_YC_dev, modeTransient); }

BENCHMARK(BM_Mos2TransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mos2DcLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mos2ChargeModelTransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
