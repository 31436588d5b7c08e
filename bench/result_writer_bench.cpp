// The result writer alone: the points of a transient of many vectors go
// through the block writer into the result store and out to a data file,
// beside a plain fwrite of the same number of bytes. Both report MB/s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "runcontrol/LocalSimData.h"
#include "runcontrol/SimDataBlockWriter.h"
#include "platform/results/ResultStore.h"

namespace {

constexpr std::size_t kPoints = 2048;

std::string benchFile(const char* name) {
  return std::string(P_tmpdir) + "/" + name + "_" + std::to_string(getpid()) + ".raw";
}

// Vectors (the reference included) and points as in a large transient.
void BM_ResultWriter(benchmark::State& state) {
  const auto vectors = static_cast<std::size_t>(state.range(0));
  const std::string path = benchFile("result_writer_bench");
  for (auto _ : state) {
    YRef<LocalSimData> sink(new LocalSimData);
    YString group;
    sink->makeGroup("bench", "tran", 1, &group, AnalysisInfo());
    std::vector<std::string> names(vectors);
    std::vector<VectorDefinition> definitions(vectors);
    std::vector<PointColumn> columns(vectors);
    for (std::size_t i = 0; i < vectors; ++i) {
      names[i] = i == 0 ? "time" : "v" + std::to_string(i);
      definitions[i].name = names[i].c_str();
      definitions[i].referenceIndex = 0;
      columns[i] = PointColumn{static_cast<int>(i), static_cast<std::uint32_t>(i), 1};
    }
    std::vector<int> statuses(vectors);
    sink->makeVector(definitions.data(), static_cast<int>(vectors), statuses.data());
    sink->initialiseSimulationGroup(path, 1, nullptr, false);
    SimDataBlockWriter writer(sink, columns, std::size_t(1) << 20);
    for (std::size_t p = 0; p < kPoints; ++p) {
      double* point = writer.point();
      for (std::size_t i = 0; i < vectors; ++i)
        point[i] = static_cast<double>(p) + static_cast<double>(i) * 1e-6;
      writer.commitPoint();
    }
    writer.flush();
    if (sink->dataSent(true) != SIMDATA_OK)
      state.SkipWithError("the data file was not written");
    vec_DestroyGroup(group, false);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * vectors * kPoints * sizeof(double)));
}
BENCHMARK(BM_ResultWriter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same bytes written with fwrite from one buffer.
void BM_PlainFwrite(benchmark::State& state) {
  const auto vectors = static_cast<std::size_t>(state.range(0));
  const std::string path = benchFile("plain_fwrite_bench");
  std::vector<double> row(vectors, 1.0);
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
      state.SkipWithError("cannot open the file");
      break;
    }
    for (std::size_t p = 0; p < kPoints; ++p)
      std::fwrite(row.data(), sizeof(double), row.size(), file);
    std::fclose(file);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * vectors * kPoints * sizeof(double)));
}
BENCHMARK(BM_PlainFwrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
