// The IGBT load of 1,000 instances per precision, at a transient time point
// (the five charges integrated) and at a DC iterate, with the heap
// allocations made while loading counted: a load must make none
// ("allocations per load" stays 0).
#include <string>

#include "bench/DeviceLoadBench.h"
#include "devices/igbt/Igbt.h"

namespace {

using load_bench::kInstances;

// 1,000 transistors of the default model spread over ten collector and seven
// gate nodes, conducting, each with its internal nodes near its operating
// point; a transient step has been taken from a nearby point.
struct IgbtBank : load_bench::LoadBank {
  explicit IgbtBank(int conv) : LoadBank(Hefner_IGBT_dev, conv) {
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
    beginTransientStep();
    const int n = c->solver->getSize(c->matrix);
    for (int i = 1; i <= n; ++i)
      set(i, static_cast<double>(c->solution[i]) + 0.01);
  }
};

void loadBank(benchmark::State& state, std::uint32_t mode) {
  IgbtBank bank(static_cast<int>(state.range(0)));
  load_bench::timeLoads(state, bank, mode);
}

void BM_IgbtTransientLoad(benchmark::State& state) { loadBank(state, modeTransient); }
void BM_IgbtDcLoad(benchmark::State& state) { loadBank(state, modeDcOp); }

BENCHMARK(BM_IgbtTransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IgbtDcLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
