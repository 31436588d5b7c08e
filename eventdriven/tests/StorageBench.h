// A bench for the storage models: one strong driver per named input node
// (low at the operating point), changes driven onto them at given times,
// and the transient's log of the watched nodes.
#pragma once

#include <map>

#include "eventdriven/tests/DigitalBench.h"
#include "kernel/CktErrorList.h"

namespace digital_bench {

constexpr double nsec = 1e-9;

class StorageBench {
public:
  explicit StorageBench(std::initializer_list<const char*> inputs) {
    DEVmodel* low = bench.model("d_pulldown", "drv", {{"strong", 1, true}});
    for (const char* node : inputs)
      drivers_[node] = bench.add(low, (std::string("adrv_") + node).c_str(), {{node}});
  }

  // Drives `node` to `state` at `time` and runs the events up to it.
  void set(const char* node, int state, double time, std::initializer_list<const char*> watched) {
    bench.drive(drivers_.at(node), state, STRENGTH_S, time);
    bench.runUntil(time, watched);
  }

  // The circuit's errors, one per line.
  std::string errors() {
    std::vector<YString> texts;
    CKTgetErrors(bench.circuit(), &texts);
    std::string all;
    for (const YString& t : texts)
      all += t.str() + "\n";
    return all;
  }

  DigitalBench bench;

private:
  std::map<std::string, MIFinstance*> drivers_;
};

} // namespace digital_bench
