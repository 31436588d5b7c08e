// The level-1 MOSFET load of 1,000 instances per precision, at a transient
// time point (channel, junctions, Meyer and junction charges integrated) and
// at a DC iterate, with the heap allocations made while loading counted: a
// load must make none ("allocations per load" stays 0).
#include "bench/MosLoadBench.h"
#include "devices/mos1/Mos1.h"

namespace {

const std::pair<const char*, double> kModel[] = {{"vto", 0.8},  {"kp", 5e-5},   {"gamma", 0.4},   {"lambda", 0.03},
                                                 {"rd", 10.0},  {"rs", 10.0},   {"tox", 2e-8},    {"cgso", 3e-10},
                                                 {"cgdo", 3e-10}, {"cj", 2e-4}};

void BM_Mos1TransientLoad(benchmark::State& state) {
  load_bench::timeMosLoads(state, MOS1_DC_dev, modeTransient, kModel);
}
void BM_Mos1DcLoad(benchmark::State& state) { load_bench::timeMosLoads(state, MOS1_DC_dev, modeDcOp, kModel); }

BENCHMARK(BM_Mos1TransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mos1DcLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
