// The names circuit entry makes for each element of a flat netlist, as for a
// chain of two-terminal elements: the instance name is interned and claimed
// in the instance name space, and the element's two nodes are found or
// created. The time per element should stay flat from 10k to 1M elements;
// the circuit's deletion is timed too, since a run pays for it.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"

namespace {

void BM_EnterChainNames(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> instances, nodes;
  for (int i = 0; i <= count; ++i) {
    instances.push_back("R" + std::to_string(i));
    nodes.push_back("n" + std::to_string(i));
  }
  for (auto _ : state) {
    Circuit* circuit = nullptr;
    CKTcreateCircuit(&circuit, nullptr, YString("chain"), nullptr, count);
    CKTnode* node = nullptr;
    CKTfindOrCreateNode(circuit, "0", nullptr, &node, NodeVisible);
    for (int i = 1; i <= count; ++i) {
      if (CKTclaimName(circuit, instances[i].c_str(), NameSpaceInstance))
        state.SkipWithError("a new name is in the instance name space");
      CKTfindOrCreateNode(circuit, nodes[i - 1].c_str(), nullptr, &node, NodeVisible);
      CKTfindOrCreateNode(circuit, nodes[i].c_str(), nullptr, &node, NodeVisible);
    }
    benchmark::DoNotOptimize(CKTgetNodeCount(circuit));
    CKTdeleteCircuit(circuit);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}
BENCHMARK(BM_EnterChainNames)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
