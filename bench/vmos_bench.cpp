// The VMOS load of 1,000 instances per precision, at a transient time point
// (the five charges integrated) and at a DC iterate, with the heap
// allocations made while loading counted: a load must make none
// ("allocations per load" stays 0).
#include <string>
#include <utility>

#include "bench/DeviceLoadBench.h"
#include "devices/vmos/Vmos.h"

namespace {

using load_bench::kInstances;

// 1,000 transistors with series resistances and every capacitance, spread
// over ten drain and seven gate nodes, conducting, each with its internal
// nodes near its operating point; a transient step has been taken from a
// nearby point.
struct VmosBank : load_bench::LoadBank {
  explicit VmosBank(int conv) : LoadBank(VMOS_DC_dev, conv) {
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
    beginTransientStep();
    const int n = c->solver->getSize(c->matrix);
    for (int i = 1; i <= n; ++i)
      set(i, static_cast<double>(c->solution[i]) + 0.01);
  }
};

void loadBank(benchmark::State& state, std::uint32_t mode) {
  VmosBank bank(static_cast<int>(state.range(0)));
  load_bench::timeLoads(state, bank, mode);
}

void BM_VmosTransientLoad(benchmark::State& state) { loadBank(state, modeTransient); }
void BM_VmosDcLoad(benchmark::State& state) { loadBank(state, modeDcOp); }

BENCHMARK(BM_VmosTransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VmosDcLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
