// The bipolar transistor's load of 1,000 instances in each precision, at a DC
// Newton iteration and at a transient one (charges integrated), with the heap
// allocations per load counted: a load must take none.
#include <string>
#include <vector>

#include "bench/DeviceLoadBench.h"
#include "devices/bjt/Bjt.h"
#include "devices/load/ModeWord.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace {

using passive_test::PassiveCircuit;
using load_bench::kInstances;

// 1,000 transistors of a model with series resistances, junction and transit
// charges, each with collector and base nodes of its own, biased forward.
struct Transistors {
  explicit Transistors(int conv) : c(conv) {
    DEVmodel* model = c.model(BJT1_dev.name, "qm");
    const std::pair<const char*, double> params[] = {{"is", 1e-16}, {"bf", 100}, {"vaf", 50}, {"ikf", 0.01},
                                                     {"rb", 100},   {"re", 1},   {"rc", 10},  {"cje", 1e-12},
                                                     {"cjc", 1e-12}, {"tf", 1e-10}};
    for (const auto& [name, value] : params)
      c.setModel(model, name, value);
    for (int k = 0; k < kInstances; ++k) {
      const std::string n = std::to_string(k);
      instances.push_back(c.add(model, ("q" + n).c_str(), {("c" + n).c_str(), ("b" + n).c_str(), "0", "0"}));
    }
    c.setup();
    for (DEVinstance* q : instances) {
      const BJT1_instance& f = bjtInstance(q);
      c->solution[f.cNode] = c->solution[f.cwNode] = c->solution[f.cpNode] = 3.0;
      c->solution[f.bNode] = c->solution[f.bpNode] = 0.7;
      if (c->solutionQuad)
        for (int node : {f.cNode, f.cwNode, f.cpNode, f.bNode, f.bpNode})
          c->solutionQuad[node] = static_cast<double>(c->solution[node]);
    }
    c->integCoeffs[0] = 1e9L;
    c->integCoeffs[1] = -1e9L;
    c->timeStep = c->previousSteps[1] = 1e-9;
  }
  PassiveCircuit c;
  std::vector<DEVinstance*> instances;
};

void loadAll(benchmark::State& state, int conv, std::uint32_t mode) {
  Transistors t(conv);
  const auto load = conv >= 5 ? BJT1_dev.DEVinstLoadQuad : conv >= 3 ? BJT1_dev.DEVinstLoadExt : BJT1_dev.DEVinstLoad;
  t.c->mode = mode;
  for (DEVinstance* q : t.instances) // the binary128 load finds its cells on its first call
    load(t.c, q, 0, &BJT1_dev);
  const long before = load_bench::allocations.load();
  for (auto _ : state)
    for (DEVinstance* q : t.instances)
      load(t.c, q, 0, &BJT1_dev);
  state.counters["allocations per load"] =
      static_cast<double>(load_bench::allocations.load() - before) / static_cast<double>(state.iterations() * kInstances);
}

constexpr std::uint32_t kDc = modeDcOp;
constexpr std::uint32_t kTransient = modeTransient;

void BM_BjtDcDouble(benchmark::State& state) { loadAll(state, 0, kDc); }
void BM_BjtDcExtended(benchmark::State& state) { loadAll(state, 3, kDc); }
void BM_BjtDcQuad(benchmark::State& state) { loadAll(state, 5, kDc); }
void BM_BjtTransientDouble(benchmark::State& state) { loadAll(state, 0, kTransient); }
void BM_BjtTransientExtended(benchmark::State& state) { loadAll(state, 3, kTransient); }
void BM_BjtTransientQuad(benchmark::State& state) { loadAll(state, 5, kTransient); }

} // namespace

BENCHMARK(BM_BjtDcDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BjtDcExtended)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BjtDcQuad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BjtTransientDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BjtTransientExtended)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BjtTransientQuad)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
