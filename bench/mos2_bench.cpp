// The level-2 MOSFET load of 1,000 instances per precision (velocity
// saturation, subthreshold slope, junction depth and depletion-width length
// modulation all on), at a transient time point (channel, junctions, Meyer
// and junction charges integrated, or the charge-model variant's charges)
// and at a DC iterate, with the heap allocations made while loading
// counted: a load must make none ("allocations per load" stays 0).
#include "bench/MosLoadBench.h"
#include "devices/mos2/Mos2.h"

namespace {

const std::pair<const char*, double> kModel[] = {
    {"vto", 0.8}, {"kp", 5e-5}, {"gamma", 0.4}, {"nsub", 1e16},  {"vmax", 5e4},    {"neff", 1.0},  {"nfs", 1e11},
    {"xj", 3e-7}, {"rd", 10.0}, {"rs", 10.0},   {"tox", 2e-8},   {"cgso", 3e-10},  {"cgdo", 3e-10}, {"cj", 2e-4}};

void BM_Mos2TransientLoad(benchmark::State& state) {
  load_bench::timeMosLoads(state, MOS2_DC_dev, modeTransient, kModel);
}
void BM_Mos2DcLoad(benchmark::State& state) { load_bench::timeMosLoads(state, MOS2_DC_dev, modeDcOp, kModel); }
void BM_Mos2ChargeModelTransientLoad(benchmark::State& state) {
  load_bench::timeMosLoads(state, MOS2_DC_YC_dev, modeTransient, kModel);
}

BENCHMARK(BM_Mos2TransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mos2DcLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mos2ChargeModelTransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
