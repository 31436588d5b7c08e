// The bank of the MOSFET level benchmarks: 1,000 transistors of one model
// with the level's parameters, series resistances, junction and gate
// capacitances, spread over ten drain and seven gate nodes, at a point where
// they conduct; a transient step has been taken from a nearby point.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "bench/DeviceLoadBench.h"

namespace load_bench {

using ModelParams = std::span<const std::pair<const char*, double>>;

struct MosBank : LoadBank {
  MosBank(const SPICEdev& dev, int conv, ModelParams modelParams) : LoadBank(dev, conv) {
    DEVmodel* model = c.model(device.name, "nm");
    for (const auto& [keyword, value] : modelParams)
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
    beginTransientStep();
    for (int i = 1; i <= n; ++i) {
      c->solution[i] += 0.01;
      if (conv == 5)
        c->solutionQuad[i] = c->solution[i];
    }
  }
};

// Times loads in `mode` of a bank of `device` with `modelParams`, in the
// precision of the benchmark's argument.
inline void timeMosLoads(benchmark::State& state, const SPICEdev& device, std::uint32_t mode,
                         ModelParams modelParams) {
  MosBank bank(device, static_cast<int>(state.range(0)), modelParams);
  timeLoads(state, bank, mode);
}

} // namespace load_bench
