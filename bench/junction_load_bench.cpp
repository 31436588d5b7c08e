// The Newton load of a bank of 1000 instances of a junction device (JFET,
// level-1 and level-3 diodes, MESFET) in each precision (conv 0 double, 3 80-bit, 5
// binary128), every instance with its series resistances and internal nodes,
// biased where its currents are exponential and its channel conducts. The
// counter gives the time per instance load.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "devices/diode/Diode.h"
#include "devices/diode/Diode3.h"
#include "devices/jfet/Jfet.h"
#include "devices/load/ModeWord.h"
#include "devices/mesfet/Mes.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace {

using passive_test::PassiveCircuit;

constexpr int kInstances = 1000;

// Builds one circuit ready to be loaded repeatedly: a single model shared by all instances, then
// setup, then the bias. Only the nodes named in the bias list are given a voltage here.
struct Bank {
  Bank(const SPICEdev& device, std::initializer_list<std::pair<const char*, double>> params,
       std::initializer_list<std::pair<const char*, double>> bias, int conv)
      : c(conv) {
    DEVmodel* model = c.model(device.name, "bank");
    for (const auto& [name, value] : params)
      c.setModel(model, name, value);
    for (int k = 0; k < kInstances; ++k) {
      const std::string name = "x" + std::to_string(k);
      // The instances sit in parallel on the same outer nodes, so one or two bias values drive the
      // whole bank.
      if (device.terms == 2)
        c.add(model, name.c_str(), {"d", "0"});
      else
        c.add(model, name.c_str(), {"d", "g", "0"});
    }
    c.setup();
    for (const auto& [node, value] : bias)
      c->solution[c.node(node)] = value;
    // Quad precision has a solution vector of its own, so the bias must be copied there too. The
    // bound is inclusive because equations count from 1, with slot 0 ahead of them.
    if (c->precisionMode == PrecisionQuad)
      for (int i = 0; i <= c->solver->getSize(c->matrix); ++i)
        c->solutionQuad[i] = c->solution[i];
  }
  PassiveCircuit c;
};

void loadBank(benchmark::State& state, Bank& bank) {
  // The solution is not updated between passes, so each one loads from the same bias.
  for (auto _ : state) {
    loadCircuit(bank.c, 1, false, LoadMode(1, 1));
    benchmark::DoNotOptimize(bank.c->rhs[1]);
  }
  // The rate is instances times iterations over elapsed time, then inverted: 100 iterations in
  // 0.05 s give 2,000,000 loads per second, shown as 0.5 microseconds.
  state.counters["per instance"] = benchmark::Counter(
      kInstances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_JfetLoad(benchmark::State& state) {
  // The gate is 1.5 V above vto, and the drain at 3 V exceeds that.
  Bank bank(JFET2_dev,
            {{"beta", 1e-3}, {"vto", -2}, {"lambda", 0.02}, {"alpha", 1e-3}, {"vk", 1}, {"isr", 1e-12}, {"rs", 10},
             {"rd", 10}},
            {{"d", 3}, {"g", -0.5}}, static_cast<int>(state.range(0)));
  loadBank(state, bank);
}

void BM_DiodeLoad(benchmark::State& state) {
  Bank bank(DIODE1_dev, {{"is", 1e-14}, {"n", 1.05}, {"rs", 2}}, {{"d", 0.6}}, static_cast<int>(state.range(0)));
  loadBank(state, bank);
}

void BM_Diode3Load(benchmark::State& state) {
  Bank bank(DIODE3_dev,
            {{"is", 1e-4}, {"jsw", 1e-9}, {"isr", 1e-12}, {"ikf", 1e-3}, {"bv", 5}, {"jtun", 1e-3}, {"rs", 10}},
            {{"d", 0.6}}, static_cast<int>(state.range(0)));
  loadBank(state, bank);
}

void BM_MesLoad(benchmark::State& state) {
  // Here the drain's 1 V stays below the 1.5 V between gate bias and vto, unlike the JFET bank.
  Bank bank(MES_dev, {{"beta", 2.5e-3}, {"vto", -2}, {"lambda", 0.05}, {"rs", 10}, {"rd", 10}},
            {{"d", 1}, {"g", -0.5}}, static_cast<int>(state.range(0)));
  loadBank(state, bank);
}

} // namespace

// Each Arg arrives as state.range(0) and becomes the bank's conv.
BENCHMARK(BM_JfetLoad)->Arg(0)->Arg(3)->Arg(5);
BENCHMARK(BM_DiodeLoad)->Arg(0)->Arg(3)->Arg(5);
BENCHMARK(BM_Diode3Load)->Arg(0)->Arg(3)->Arg(5);
BENCHMARK(BM_MesLoad)->Arg(0)->Arg(3)->Arg(5);
BENCHMARK_MAIN();
