// A small circuit for the partitioned-load tests: a private device database of
// test devices, a solver whose cells live in a map, and helpers to add nodes,
// models and instances.
// - "PR": a two-terminal conductance that binds its four cells and two rows
//   through the partition services, stamps them, takes two states and
//   renumbers its nodes;
// - "PD", "PE", "PQ", "PA": load entries double only, double and 80-bit,
//   double and quad, all three; each load is logged;
// - "PN": instance loads of all three precisions, with run loads registered
//   for the double and 80-bit ones; each run logs "run" before its loads;
// - "PX": binds and loads, but cannot renumber its nodes;
// - "PW": reports a weight and nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/device/SPICEdev.h"
#include "kernel/solver/DummySolver.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/partition/RunLoads.h"
#include "testsupport/CircuitWithDevices.h"

namespace partition_test {

// Cells in maps, so their addresses stay put; ground gives a sink cell.
class CellSolver final : public DummySolver {
public:
  struct alignas(16) Cell {
    Real80 re = 0;
    Real80 im = 0;
  };

  Real80* getElement(MatrixHandle, int row, int column, bool) override {
    if (row == 0 || column == 0)
      return &sink.re;
    return &cells[{row, column}].re;
  }
  Quad* getQuadElement(MatrixHandle, int row, int column) override {
    if (!keepsQuad || !cells.count({row, column}))
      return nullptr;
    return &quadCells[{row, column}];
  }
  bool hasElement(MatrixHandle, int row, int column) override { return cells.count({row, column}) != 0; }
  bool canReserve(MatrixHandle) override { return reservable; }
  void setSizeAndReserve(MatrixHandle, int n, int count) override {
    reservedSize = n;
    reservedCount = count;
  }

  Real80 value(int row, int column) const {
    auto it = cells.find({row, column});
    return it == cells.end() ? 0 : it->second.re;
  }

  std::map<std::pair<int, int>, Cell> cells;
  std::map<std::pair<int, int>, Quad> quadCells;
  Cell sink;
  bool keepsQuad = false;
  bool reservable = true;
  int reservedSize = -1;
  int reservedCount = -1;
};

// The instance record of every test device.
struct TestInstance {
  DEVinstance gen;
  std::int32_t nodes[2];
  double conductance;
  double current;
  double weight;
  int status;     // returned by the load
  int throwCode;  // the load throws a QuorvaneException with this code when non-zero
  Real80* cells[4];
  int rhsRows[2];
  Real80 rhsAtLoad; // right-hand side of node 1 when the instance was loaded
};

inline TestInstance& fields(DEVinstance* instance) { return *reinterpret_cast<TestInstance*>(instance); }

// The loads in call order: instance name and the entry ("d", "e", "q").
inline std::vector<std::string>& loadLog() {
  static std::vector<std::string> log;
  return log;
}

inline const char* const kTestTerms[] = {"p", "n"};

inline int logLoad(DEVinstance* instance, const char* entry) {
  loadLog().push_back(std::string(instance->name) + ":" + entry);
  TestInstance& f = fields(instance);
  if (f.throwCode)
    throw QuorvaneException(f.throwCode, std::string("load failed in ") + instance->name);
  return f.status;
}

inline int bindConductance(Circuit* circuit, DEVinstance* instance, int pass) {
  TestInstance& f = fields(instance);
  const int partition = instance->loadPartition;
  const int a = f.nodes[0], b = f.nodes[1];
  const int pairs[4][2] = {{a, a}, {a, b}, {b, a}, {b, b}};
  for (int k = 0; k < 4; ++k)
    f.cells[k] = devif_MakeElementMP(circuit, pairs[k][0], pairs[k][1], partition, pass, "PR", 0);
  f.rhsRows[0] = devif_GetRhsIndexMP(circuit, partition, a, pass);
  f.rhsRows[1] = devif_GetRhsIndexMP(circuit, partition, b, pass);
  return 0;
}

inline int loadConductance(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  TestInstance& f = fields(instance);
  const double signs[4] = {1, -1, -1, 1};
  for (int k = 0; k < 4; ++k)
    *f.cells[k] += signs[k] * f.conductance;
  circuit->rhs[f.rhsRows[0]] -= f.current;
  circuit->rhs[f.rhsRows[1]] += f.current;
  return logLoad(instance, "d");
}

inline int loadDouble(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  if (circuit->rhs)
    fields(instance).rhsAtLoad = circuit->rhs[1];
  return logLoad(instance, "d");
}
inline int loadExt(Circuit*, DEVinstance* instance, int, const SPICEdev*) { return logLoad(instance, "e"); }
inline int loadQuad(Circuit*, DEVinstance* instance, int, const SPICEdev*) { return logLoad(instance, "q"); }
inline int bindNothing(Circuit*, DEVinstance*, int) { return 0; }

// PN's own instance loads, which its run loads stand for.
inline int loadRunnable(Circuit*, DEVinstance* instance, int, const SPICEdev*) { return logLoad(instance, "d"); }
inline int loadRunnableExt(Circuit*, DEVinstance* instance, int, const SPICEdev*) { return logLoad(instance, "e"); }

inline int runLogged(const InstanceInfo* entries, int count, int* at, const char* entry) {
  loadLog().push_back("run");
  return loadInstanceRun(entries, count, at, [entry](DEVinstance* instance) { return logLoad(instance, entry); });
}
inline int runDouble(Circuit*, const InstanceInfo* entries, int count, int, int* at) {
  return runLogged(entries, count, at, "rd");
}
inline int runExt(Circuit*, const InstanceInfo* entries, int count, int, int* at) {
  return runLogged(entries, count, at, "re");
}

inline int assignTwoStates(Circuit*, DEVinstance* instance, int* next) {
  instance->firstState = *next;
  *next += 2;
  return 0;
}

inline int renumber(Circuit*, DEVinstance* instance, const int* map) {
  TestInstance& f = fields(instance);
  for (std::int32_t& node : f.nodes)
    node = map[node];
  return 0;
}

inline void reportWeight(Circuit*, DEVinstance* instance, double* weight) { *weight = fields(instance).weight; }

struct PartitionDevice : SPICEdev {
  explicit PartitionDevice(const char* deviceName) {
    name = deviceName;
    description = deviceName;
    terms = 2;
    termNames = kTestTerms;
    instSize = sizeof(TestInstance);
    modelSize = sizeof(DEVmodel);
  }
};

struct TestDevices {
  TestDevices() {
    pr.DEVbindMatrix = bindConductance;
    pr.DEVinstLoad = loadConductance;
    pr.DEVassignStates = assignTwoStates;
    pr.DEVrenumberNodes = renumber;
    pr.DEVweight = reportWeight;
    for (PartitionDevice* d : {&pd, &pe, &pq, &pa, &px, &pn}) {
      d->DEVbindMatrix = bindNothing;
      d->DEVinstLoad = loadDouble;
      d->DEVrenumberNodes = renumber;
    }
    pe.DEVinstLoadExt = loadExt;
    pq.DEVinstLoadQuad = loadQuad;
    pa.DEVinstLoadExt = loadExt;
    pa.DEVinstLoadQuad = loadQuad;
    pn.DEVinstLoad = loadRunnable;
    pn.DEVinstLoadExt = loadRunnableExt;
    pn.DEVinstLoadQuad = loadQuad;
    registerRunLoad(loadRunnable, runDouble);
    registerRunLoad(loadRunnableExt, runExt);
    px.DEVrenumberNodes = nullptr;
    pw.DEVweight = reportWeight;
    for (PartitionDevice* d : {&pr, &pd, &pe, &pq, &pa, &px, &pw, &pn})
      database.addDevice(d);
  }
  PartitionDevice pr{"PR"}, pd{"PD"}, pe{"PE"}, pq{"PQ"}, pa{"PA"}, px{"PX"}, pw{"PW"}, pn{"PN"};
  TestDeviceTable database;
};

inline TestDevices& testDevices() {
  static TestDevices devices;
  return devices;
}

// A circuit over the test devices with ground "0", nodes "1" .. "n" and a CellSolver.
// Options that the partition setup data reads at creation are set before the
// first use of the partition services.
class PartitionCircuit : public CircuitWithDevices {
public:
  explicit PartitionCircuit(int nodes = 0) : CircuitWithDevices(&testDevices().database, "partition test") {
    delete circuit()->solver;
    solver = new CellSolver;
    circuit()->solver = solver;
    for (int i = 0; i <= nodes; ++i)
      node(std::to_string(i).c_str());
    loadLog().clear();
  }

  // A model of the named device, at the end of its type's model list.
  DEVmodel* addModel(const char* device, const char* modelName) {
    return appendModel(testDevices().database.findDevice(device), modelName);
  }
  // An instance at the end of the model's instance list.
  DEVinstance* addInstance(DEVmodel* model, const char* instanceName, int node1 = 0, int node2 = 0) {
    DEVinstance* instance = appendInstance(model, instanceName);
    fields(instance).nodes[0] = node1;
    fields(instance).nodes[1] = node2;
    return instance;
  }

  CellSolver* solver = nullptr;
};

} // namespace partition_test
