// Circuits for the solution-engine tests, built from small fixture devices
// that stamp through the real partitioned binding and load in the three
// precisions:
// - "R" conductance `value` between nodes 0 and 1;
// - "V" voltage source `value` (scaled by the source factor and the
//   pseudo-transient ramp) from node 0 (+) to node 1, with a branch of its own;
// - "I" current source `value` (scaled likewise) from node 0 through the source to node 1;
// - "D" junction between anode 0 and cathode 1: saturation current `value`,
//   emission coefficient `p2`, the circuit's gmin across it, step limiting
//   that counts as non-convergence;
// - "T" transconductor: draws `value` x tanh(V(node 0) / `p2`) out of node 1;
// - "N" a load that writes not-a-number into the right-hand side of node 0;
// - "F" a load that answers the result code `value`;
// - "M" a conductance like "R" whose category marks a lateral MOS device.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/CktErrorList.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/SourceRampFactor.h"
#include "loadservices/SimEventLog.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/DeviceDatabase.h"
#include "kernel/device/IFparamValue.h"
#include "devices/Limiting.h"
#include "kernel/device/SPICEdev.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"

namespace engine_test {

enum class FixKind { Resistor, VoltageSource, CurrentSource, Junction, Tanh, NotANumber, Failing };

struct FixInstance {
  DEVinstance gen;
  std::int32_t nodes[3];
  double value;
  double p2;
  double lastVoltage;
  std::int32_t stampCount;
  std::int32_t rows[4][2];
  Real80* cells[4];
  Quad* quadCells[4];
};

inline FixInstance& fix(DEVinstance* instance) { return *reinterpret_cast<FixInstance*>(instance); }

struct FixDevice : SPICEdev {
  FixDevice(const char* deviceName, FixKind deviceKind);
  FixKind kind;
};

inline const FixDevice& fixDevice(Circuit* circuit, DEVinstance* instance) {
  return *static_cast<const FixDevice*>(circuit->deviceDatabase->device(instance->model->type));
}

// The matrix positions of an instance, as indices into its nodes.
inline int stampPattern(FixKind kind, int pattern[4][2]) {
  switch (kind) {
  case FixKind::Resistor:
  case FixKind::Junction: {
    const int p[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    std::memcpy(pattern, p, sizeof p);
    return 4;
  }
  case FixKind::VoltageSource: {
    const int p[4][2] = {{0, 2}, {1, 2}, {2, 0}, {2, 1}};
    std::memcpy(pattern, p, sizeof p);
    return 4;
  }
  case FixKind::Tanh:
    pattern[0][0] = 1;
    pattern[0][1] = 0;
    return 1;
  default:
    return 0;
  }
}

inline int fixBind(Circuit* circuit, DEVinstance* instance, int phase) {
  FixInstance& f = fix(instance);
  int pattern[4][2];
  f.stampCount = stampPattern(fixDevice(circuit, instance).kind, pattern);
  for (int k = 0; k < f.stampCount; ++k) {
    f.rows[k][0] = f.nodes[pattern[k][0]];
    f.rows[k][1] = f.nodes[pattern[k][1]];
    f.cells[k] = devif_MakeElementMP(circuit, f.rows[k][0], f.rows[k][1], instance->loadPartition, phase,
                                     instance->name, 0);
  }
  return OK;
}

// Voltage sources make their branch at setup.
inline int fixSetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      if (fix(instance).nodes[2] == 0)
        devif_MakeInternalNode(circuit, instance->name, "branch", "", 0, &fix(instance).nodes[2], instance);
  return OK;
}

inline double sourceScale(Circuit* circuit) { return circuit->sourceFactor * CKTsourceRampFactor(circuit); }

// The values of the stamps and the right-hand-side entries of one load, from
// the present solution x.
template <class T>
void fixStamps(Circuit* circuit, FixInstance& f, FixKind kind, const T* x, double g[4], T* rhs) {
  const double v01 = static_cast<double>(x[f.nodes[0]] - x[f.nodes[1]]);
  switch (kind) {
  case FixKind::Resistor:
    g[0] = g[3] = f.value;
    g[1] = g[2] = -f.value;
    break;
  case FixKind::VoltageSource:
    g[0] = g[2] = 1.0;
    g[1] = g[3] = -1.0;
    rhs[f.nodes[2]] += T(f.value * sourceScale(circuit));
    break;
  case FixKind::CurrentSource: {
    const double i = f.value * sourceScale(circuit);
    rhs[f.nodes[0]] -= T(i);
    rhs[f.nodes[1]] += T(i);
    break;
  }
  case FixKind::Junction: {
    const double vt = f.p2 * 0.025852;
    const double vcrit = vt * std::log(vt / (std::sqrt(2.0) * f.value));
    double v = v01;
    if (circuit->mode & initJunction) {
      v = vcrit;
    } else {
      int limited = 0;
      v = limitJunctionVoltage(v01, f.lastVoltage, vt, vcrit, &limited);
      if (limited)
        circuit->nonConvergedCount += 1;
    }
    f.lastVoltage = v;
    const double e = std::exp(v / vt);
    const double gd = f.value / vt * e + circuit->gmin;
    const double id = f.value * (e - 1.0) + circuit->gmin * v;
    const double ieq = id - gd * v;
    g[0] = g[3] = gd;
    g[1] = g[2] = -gd;
    rhs[f.nodes[0]] -= T(ieq);
    rhs[f.nodes[1]] += T(ieq);
    break;
  }
  case FixKind::Tanh: {
    const double vin = static_cast<double>(x[f.nodes[0]]);
    const double th = std::tanh(vin / f.p2);
    const double gm = f.value / f.p2 * (1.0 - th * th);
    // The device draws value * tanh out of node 1; linearised about vin.
    g[0] = gm;
    rhs[f.nodes[1]] -= T(f.value * th - gm * vin);
    break;
  }
  case FixKind::NotANumber:
    rhs[f.nodes[0]] += T(std::numeric_limits<double>::quiet_NaN());
    break;
  case FixKind::Failing:
    break;
  }
}

inline int fixLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev* device) {
  FixInstance& f = fix(instance);
  if (static_cast<const FixDevice*>(device)->kind == FixKind::Failing)
    return static_cast<int>(f.value);
  double g[4] = {};
  fixStamps(circuit, f, static_cast<const FixDevice*>(device)->kind, circuit->solution, g, circuit->rhs);
  for (int k = 0; k < f.stampCount; ++k)
    *f.cells[k] += g[k];
  return OK;
}

inline int fixLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev* device) {
  FixInstance& f = fix(instance);
  double g[4] = {};
  fixStamps(circuit, f, static_cast<const FixDevice*>(device)->kind, circuit->solutionQuad, g, circuit->rhsQuad);
  for (int k = 0; k < f.stampCount; ++k) {
    if (!f.quadCells[k])
      f.quadCells[k] = devif_FindElementMP(circuit, f.rows[k][0], f.rows[k][1], instance->loadPartition);
    *f.quadCells[k] += Quad(g[k]);
  }
  return OK;
}

inline const char* const kFixTerms[] = {"a", "b", "c"};

inline FixDevice::FixDevice(const char* deviceName, FixKind deviceKind) : kind(deviceKind) {
  name = deviceName;
  description = deviceName;
  terms = 2;
  termNames = kFixTerms;
  instSize = sizeof(FixInstance);
  modelSize = sizeof(DEVmodel);
  DEVbindMatrix = fixBind;
  DEVinstLoad = fixLoad;
  DEVinstLoadQuad = fixLoadQuad;
  if (deviceKind == FixKind::VoltageSource)
    DEVsetup = fixSetup;
}

struct FixDevices {
  FixDevices() {
    m.category = "semi;MOS;lat";
    for (FixDevice* d : {&r, &v, &i, &d, &t, &n, &f, &m})
      database.addDevice(d);
  }
  FixDevice r{"R", FixKind::Resistor}, v{"V", FixKind::VoltageSource}, i{"I", FixKind::CurrentSource},
      d{"D", FixKind::Junction}, t{"T", FixKind::Tanh}, n{"N", FixKind::NotANumber}, f{"F", FixKind::Failing},
      m{"M", FixKind::Resistor};
  DeviceDatabaseImp database;
};

inline FixDevices& fixDevices() {
  static FixDevices devices;
  return devices;
}

// A circuit over the fixture devices; node "0" is ground.
class EngineCircuit {
public:
  EngineCircuit() {
    CKTcreateCircuit(&circuit_, &fixDevices().database, YString("engine test"), nullptr, 0);
    node("0");
  }
  ~EngineCircuit() { CKTdeleteCircuit(circuit_); }
  EngineCircuit(const EngineCircuit&) = delete;
  EngineCircuit& operator=(const EngineCircuit&) = delete;

  Circuit* operator->() const { return circuit_; }
  operator Circuit*() const { return circuit_; }
  OptionBlock& options() { return *circuit_->optionValues; }

  // The equation number of the named node, made when missing.
  int node(const char* name) {
    CKTnode* found = nullptr;
    CKTfindOrCreateNode(circuit_, name, "", &found, NodeVisible);
    return found->number;
  }
  CKTnode* nodeRecord(const char* name) {
    CKTnode* found = nullptr;
    CKTfindNodeByName(circuit_, &found, name);
    return found;
  }
  double voltage(const char* name) { return static_cast<double>(circuit_->solution[node(name)]); }

  DEVinstance* add(const char* device, const char* instanceName, std::vector<const char*> nodeNames, double value,
                   double p2 = 1.0) {
    const int type = fixDevices().database.findDevice(device);
    DEVmodel*& models = circuit_->modelLists[type];
    if (!models)
      models = DEVmodel::create(circuit_, type, CKTinternName(circuit_, device), sizeof(DEVmodel));
    DEVinstance* instance = nullptr;
    CKTcreateInstance(circuit_, models, &instance, instanceName, false);
    FixInstance& f = fix(instance);
    for (std::size_t k = 0; k < nodeNames.size() && k < 3; ++k)
      f.nodes[k] = node(nodeNames[k]);
    f.value = value;
    f.p2 = p2;
    return instance;
  }
  // A source of `volts` at "in", a conductance from "in" to "a" and a
  // junction (1e-14 A, n = 1) from "a" to ground: with 100 V behind 1 uS the
  // plain Newton start is far from the answer.
  void junctionBehindConductance(double volts, double conductance) {
    add("V", "v1", {"in", "0"}, volts);
    add("R", "r1", {"in", "a"}, conductance);
    add("D", "d1", {"a", "0"}, 1e-14, 1.0);
  }

  // A nodeset on the named node.
  void nodeset(const char* name, double value) {
    IFparamValue v;
    v.setReal(value);
    nodeRecord(name)->setParam(circuit_, NodeParamNodeset, v);
  }

private:
  Circuit* circuit_ = nullptr;
};

// The circuit's logged events as "<name>;<text>", oldest first.
inline std::vector<std::string> events(Circuit* circuit) {
  std::vector<std::string> out;
  if (SimEventList* list = CKTexistingLocalData<SimEventList>(circuit))
    for (const SimEvent& event : list->events)
      out.insert(out.begin(), std::string(SimEventTypeTable[event.code].name) + ";" + event.text.c_str());
  return out;
}

// The circuit's listed errors or warnings, in order.
inline std::vector<std::string> listedTexts(Circuit* circuit, bool warnings) {
  std::vector<YString> list;
  if (warnings)
    CKTgetWarnings(circuit, &list);
  else
    CKTgetErrors(circuit, &list);
  return std::vector<std::string>(list.begin(), list.end());
}
inline std::vector<std::string> errorTexts(Circuit* circuit) { return listedTexts(circuit, false); }
inline std::vector<std::string> warningTexts(Circuit* circuit) { return listedTexts(circuit, true); }

inline std::vector<std::string> eventNames(Circuit* circuit) {
  std::vector<std::string> out;
  for (const std::string& e : events(circuit))
    out.push_back(e.substr(0, e.find(';')));
  return out;
}

} // namespace engine_test
