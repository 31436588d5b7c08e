// The model-library catalogue of a folder of 10,000 models (100 files of 100
// models): building it with every file read, building it again from the
// process's indexes, and one model lookup in the configured library.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapTable.h"
#include "modellib/CatalogFile.h"
#include "modellib/ModelDefinitionLookup.h"
#include "platform/modelindex/ModelLibrary.h"

namespace {

constexpr int kFiles = 100;
constexpr int kModelsPerFile = 100;

// Writes the folder once and configures it as the model library.
const std::string& modelFolder() {
  // The static's initializer runs on the first call only, so each benchmark can call this function
  // and whichever runs first writes the files; later calls just return the path.
  static const std::string folder = [] {
    const std::string path = "/tmp/catalog-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(path);
    for (int f = 0; f < kFiles; ++f) {
      // Model numbers run on across files: file f holds Q(100f) to Q(100f + 99), so file 99 ends
      // with Q9999 and no name occurs twice.
      std::ofstream out(path + "/part" + std::to_string(f) + ".lib", std::ios::binary);
      for (int m = 0; m < kModelsPerFile; ++m)
        out << "* model " << m << "\n.model Q" << f * kModelsPerFile + m << " NPN(bf=" << m + 10
            << " is=1e-15 vaf=100\n+ cje=1p tf=1n)\n";
    }
    YList<YString> specs;
    specs.add(YString(path + "/*.lib"));
    ModelLibrary({}, false, nullptr).addModelFiles(specs);
    getModelMapTable()->entries.emplace_back("NPN", "BenchBJT", 0, lkDeviceQ, false);
    // atexit takes a plain function pointer, so the lambda can't capture path and builds it again
    // from the process id; both expressions must stay the same or the folder is left behind.
    std::atexit([] { std::filesystem::remove_all("/tmp/catalog-bench-" + std::to_string(getpid())); });
    return path;
  }();
  return folder;
}

// The output catalogue's lines of the configured library.
std::size_t buildCatalog(bool readEveryFile) {
  // A new library object is made on each call, so its construction is part of the measured time in
  // both variants.
  ModelLibrary library({}, false, nullptr);
  if (readEveryFile)
    library.rebuildIndex();
  else
    library.loadLibrary();
  library.rewindGroups();
  CatalogTable table(5003);
  while (library.nextGroup())
    library.collectEntries(table, nullptr);
  std::vector<CatalogEntry> entries;
  table.forEach([&](const CatalogEntry& e) { entries.push_back(e); });
  std::sort(entries.begin(), entries.end(), catalogOrderLess);
  // Summing the line lengths makes the result depend on each formatted line; the callers pass it
  // to DoNotOptimize.
  std::size_t bytes = 0;
  for (const CatalogEntry& e : entries)
    bytes += fullCatalogLine(e, false).size();
  return bytes;
}

void BM_BuildCatalogReadingEveryFile(benchmark::State& state) {
  // Called before the loop so that writing the files isn't timed.
  modelFolder();
  for (auto _ : state)
    benchmark::DoNotOptimize(buildCatalog(true));
  state.counters["models"] = kFiles * kModelsPerFile;
}
BENCHMARK(BM_BuildCatalogReadingEveryFile)->Unit(benchmark::kMillisecond);

void BM_BuildCatalogFromIndexes(benchmark::State& state) {
  modelFolder();
  // One untimed full read comes first, so the timed passes find indexes already built.
  buildCatalog(true);
  for (auto _ : state)
    benchmark::DoNotOptimize(buildCatalog(false));
}
BENCHMARK(BM_BuildCatalogFromIndexes)->Unit(benchmark::kMillisecond);

void BM_FindOneModel(benchmark::State& state) {
  modelFolder();
  buildCatalog(true);
  SymbolLoc location;
  int pins = 0;
  // Q9999 is the last model of the last file written: 99 * 100 + 99.
  for (auto _ : state)
    benchmark::DoNotOptimize(findModelDefinition(YString("Q9999"), YString("NPN"), YString("Quorvane"), location, pins,
                                                 YString(), nullptr));
}
BENCHMARK(BM_FindOneModel)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
