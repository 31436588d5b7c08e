// Speed of the netlist reader on large generated netlists: many subcircuit
// definitions with one call each, and many device lines at the top level.
// Circuit entry is the recording stand-in of the reader's tests, so the times
// are the reader's own (read pass, scope closing, library pass, entry order).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "reader/deck/Deck.h"
#include "reader/tests/support/RecordingEntry.h"
#include "platform/support/UserOptions.h"

namespace {

std::string writeNetlist(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/reader-bench-" + std::to_string(getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

// `count` subcircuits s0, s1 ... of two resistors each, then one call of each.
std::string subcircuitNetlist(int count) {
  std::string text = "many subcircuits\n";
  for (int i = 0; i < count; ++i)
    text += ".subckt s" + std::to_string(i) + " a b\nR1 a m 1k\nR2 m b 2k\n.ends\n";
  for (int i = 0; i < count; ++i)
    text += "X" + std::to_string(i) + " n" + std::to_string(i) + " 0 s" + std::to_string(i) + "\n";
  return text + ".tran 1u\n";
}

// `count` resistors in a chain with a model reference every tenth line.
std::string deviceNetlist(int count) {
  std::string text = "many devices\n.model rmod r\n";
  for (int i = 0; i < count; ++i)
    text += "R" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) +
            (i % 10 == 0 ? " rmod 1k\n" : " 1k\n");
  return text + ".tran 1u\n";
}

void readDeck(benchmark::State& state, const std::string& path) {
  sp_SetUserOption("PSpiceCompatibility", "0");
  for (auto _ : state) {
    RecordingEntry entry;
    Deck deck(nullptr, entry);
    deck.readNetlistFile(YString(path), YString());
    deck.searchLibraries(nullptr);
    deck.finishRead();
    benchmark::DoNotOptimize(deck.countDeviceLines());
  }
  state.SetComplexityN(state.range(0));
  std::remove(path.c_str());
}

void BM_ReadSubcircuits(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  readDeck(state, writeNetlist("subckts", subcircuitNetlist(count)));
}
BENCHMARK(BM_ReadSubcircuits)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReadDevices(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  readDeck(state, writeNetlist("devices", deviceNetlist(count)));
}
BENCHMARK(BM_ReadDevices)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
