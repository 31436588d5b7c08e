// The XML module's reader on the shapes of hostile files: one tag of very
// many attributes (the time per attribute should stay flat), files dense in
// empty elements and a file of ordinary steps (the heap a read document holds,
// per byte of its text, should stay a small constant).
#include <malloc.h>

#include <string>

#include <benchmark/benchmark.h>

#include "platform/support/XmlDocument.h"

namespace {

void readAndCount(benchmark::State& state, const std::string& text) {
  std::size_t held = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    YRef<YDomDocument> document(simxml_NewDocument());
    if (!document->parse(text.data(), text.size()))
      state.SkipWithError(document->errorText().c_str());
    held = mallinfo2().uordblks - before;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["held_per_byte"] = static_cast<double>(held) / static_cast<double>(text.size());
}

void BM_ManyAttributes(benchmark::State& state) {
  std::string text = "<msw";
  for (std::int64_t i = 0; i < state.range(0); ++i)
    text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  text += "/>";
  readAndCount(state, text);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ManyAttributes)->Arg(10000)->Arg(60000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_DenseElements(benchmark::State& state) {
  std::string text = "<msw version=\"1.0\"><steps>";
  for (std::int64_t i = 0; i < state.range(0) << 20; ++i)
    text += "<z/>";
  text += "</steps></msw>";
  readAndCount(state, text);
}
BENCHMARK(BM_DenseElements)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_OrdinarySteps(benchmark::State& state) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<msw version=\"1.0\" rev=\"1\">\n<steps>\n";
  for (std::int64_t c = 1; c <= state.range(0); ++c) {
    text += "<step name=\"PDF:gauss/C" + std::to_string(c) + "\" case=\"" + std::to_string(c) + "\">";
    for (int k = 0; k < 5; ++k)
      text += "<parameter tol=\"0.029999999999999999\" nom=\"1000\" name=\"R" + std::to_string(k) +
              ".r\" usedvalue=\"1029.9999999999998\"/>";
    text += "</step>\n";
  }
  text += "</steps>\n</msw>\n";
  readAndCount(state, text);
}
BENCHMARK(BM_OrdinarySteps)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
