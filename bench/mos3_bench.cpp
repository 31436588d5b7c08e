// The level-3 MOSFET loads (Meyer and charge model) of 1,000 instances per
// precision, at a transient time point (channel, junctions, gate and junction
// charges integrated) and at a DC iterate, with the heap allocations made
// while loading counted: a load must make none ("allocations per load" stays
// 0).
#include "bench/MosLoadBench.h"
#include "devices/mos3/Mos3.h"

namespace {

const std::pair<const char*, double> kModel[] = {
    {"vto", 0.8}, {"kp", 5e-5},   {"nsub", 1e15}, {"theta", 0.1},   {"vmax", 1.5e5},  {"nfs", 1e11}, {"eta", 0.3},
    {"rd", 10.0}, {"rs", 10.0},   {"tox", 2e-8},  {"cgso", 3e-10},  {"cgdo", 3e-10},  {"cj", 2e-4}};

void BM_Mos3TransientLoad(benchmark::State& state) {
  load_bench::timeMosLoads(state, MOS3_DC_dev, modeTransient, kModel);
}
void BM_Mos3DcLoad(benchmark::State& state) { load_bench::timeMosLoads(state, MOS3_DC_dev, modeDcOp, kModel); }
void BM_Mos3ChargeModelTransientLoad(benchmark::State& state) {
  load_bench::timeMosLoads(state, MOS3_DC_YC_dev, modeTransient, kModel);
}

BENCHMARK(BM_Mos3TransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mos3DcLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mos3ChargeModelTransientLoad)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
