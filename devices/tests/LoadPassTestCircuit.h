// A small circuit for the setup and load-pass tests: linear test devices that
// bind through the partition services and stamp into the circuit's real
// solver, probe devices that log the passes that reach them, and a one-step
// Newton solve for linear circuits.
// - "LR" conductance value between nodes 0 and 1;
// - "LV" voltage source value between nodes 0 and 1 with branch row node 2;
// - "LG" transconductance value from nodes (2, 3) into nodes (0, 1);
// - "LE" voltage gain value from nodes (2, 3) to nodes (0, 1), branch row node 4;
// - "LI" AC current source value from node 0 to node 1 (AC load only);
// - "LX": asks for element (0, 1) in the binding's second pass only;
// - "ASRC": a behavioural source whose "type" is "current" when its value is
//   nonzero; every "$linkinst" it is given is logged;
// - "P1", "P0": probes in setup pass 1 and 0, with every pass entry logged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktLocalData.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/SPICEdev.h"
#include "kernel/solver/CircuitElementAccess.h"
#include "loadservices/LoadMode.h"
#include "loadservices/SimEventLog.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/setup/CircuitSetup.h"
#include "platform/support/AlignedMemory.h"
#include "testsupport/CircuitWithDevices.h"

namespace load_test {

struct LinInstance {
  DEVinstance gen;
  std::int32_t nodes[5];
  double value;
  int status;    // returned by the probe operations
  int throwCode; // a probe load throws a QuorvaneException with this code when non-zero
  int line;      // netlist line reported with a failure
  std::int32_t stampCount;
  Real80* cells[8];
  Quad* quadCells[8]; // found at the first binary128 load, once the matrix holds them
  std::int32_t rows[8][2];
};

inline LinInstance& fields(DEVinstance* instance) { return *reinterpret_cast<LinInstance*>(instance); }

// Pass calls in order: "<operation>:<device or instance>".
inline std::vector<std::string>& passLog() {
  static std::vector<std::string> log;
  return log;
}

// The circuit's logged events as "<code>:<text>".
inline std::vector<std::string> eventTexts(Circuit* circuit) {
  std::vector<std::string> out;
  SimEventList* list = CKTexistingLocalData<SimEventList>(circuit);
  if (!list)
    return out;
  for (const SimEvent& event : list->events)
    out.push_back(std::to_string(event.code) + ":" + event.text.c_str());
  return out;
}

inline const char* const kTerms[] = {"a", "b", "c", "d", "e"};

// The stamps (row, column, coefficient) of each linear device.
struct Stamp {
  int row;    // index into nodes
  int column; // index into nodes
  double sign;
  bool scaled; // times the value
};

inline constexpr Stamp kResistorStamps[] = {{0, 0, 1, true}, {0, 1, -1, true}, {1, 0, -1, true}, {1, 1, 1, true}};
inline constexpr Stamp kSourceStamps[] = {{0, 2, 1, false}, {1, 2, -1, false}, {2, 0, 1, false}, {2, 1, -1, false}};
inline constexpr Stamp kTransconductanceStamps[] = {
    {0, 2, 1, true}, {0, 3, -1, true}, {1, 2, -1, true}, {1, 3, 1, true}};
inline constexpr Stamp kGainStamps[] = {{0, 4, 1, false}, {1, 4, -1, false}, {4, 0, 1, false},
                                        {4, 1, -1, false}, {4, 2, -1, true}, {4, 3, 1, true}};

// Without allocating, so the loads can be checked for heap use.
inline std::span<const Stamp> stampsOf(const char* device) {
  if (std::strcmp(device, "LR") == 0)
    return kResistorStamps;
  if (std::strcmp(device, "LV") == 0)
    return kSourceStamps;
  if (std::strcmp(device, "LG") == 0)
    return kTransconductanceStamps;
  if (std::strcmp(device, "LE") == 0)
    return kGainStamps;
  return {};
}

inline const char* deviceName(Circuit* circuit, DEVinstance* instance) {
  return circuit->deviceDatabase->device(instance->model->type)->name;
}

inline int bindLinear(Circuit* circuit, DEVinstance* instance, int pass) {
  LinInstance& f = fields(instance);
  const char* name = deviceName(circuit, instance);
  const std::span<const Stamp> stamps = stampsOf(name);
  f.stampCount = static_cast<int>(stamps.size());
  for (std::size_t k = 0; k < stamps.size(); ++k) {
    f.rows[k][0] = f.nodes[stamps[k].row];
    f.rows[k][1] = f.nodes[stamps[k].column];
    f.cells[k] = devif_MakeElementMP(circuit, f.rows[k][0], f.rows[k][1], instance->loadPartition, pass, name, 0);
  }
  return 0;
}

inline int loadLinear(Circuit* circuit, DEVinstance* instance, int, const SPICEdev* device) {
  LinInstance& f = fields(instance);
  const std::span<const Stamp> stamps = stampsOf(device->name);
  if (circuit->precisionMode == PrecisionQuad) {
    for (std::size_t k = 0; k < stamps.size(); ++k) {
      if (!f.quadCells[k])
        f.quadCells[k] = devif_FindElementMP(circuit, f.rows[k][0], f.rows[k][1], instance->loadPartition);
      *f.quadCells[k] += Quad(stamps[k].sign * (stamps[k].scaled ? f.value : 1.0));
    }
    if (std::strcmp(device->name, "LV") == 0)
      circuit->rhsQuad[f.nodes[2]] += Quad(f.value);
    return 0;
  }
  for (std::size_t k = 0; k < stamps.size(); ++k)
    *f.cells[k] += stamps[k].sign * (stamps[k].scaled ? f.value : 1.0);
  if (std::strcmp(device->name, "LV") == 0)
    circuit->rhs[f.nodes[2]] += f.value;
  return 0;
}

inline int acLoadLinear(DEVmodel* models, Circuit* circuit) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      LinInstance& f = fields(instance);
      const char* name = deviceName(circuit, instance);
      if (std::string(name) == "LI") {
        circuit->rhs[f.nodes[0]] -= f.value;
        circuit->rhs[f.nodes[1]] += f.value;
        continue;
      }
      // A complex element is a pair of cells: real part, then imaginary part.
      const std::span<const Stamp> stamps = stampsOf(name);
      for (std::size_t k = 0; k < stamps.size(); ++k)
        *f.cells[k] += stamps[k].sign * (stamps[k].scaled ? f.value : 1.0);
    }
  return 0;
}

// Asks for an element in the binding's second pass only, after the KLU solver
// has reserved exactly the elements registered in the first.
inline int bindUnregistered(Circuit* circuit, DEVinstance* instance, int pass) {
  LinInstance& f = fields(instance);
  if (pass == 2)
    f.cells[0] = devif_MakeElement(circuit, f.nodes[0], f.nodes[1], 0, "LX");
  return 0;
}

// Probe operations: each logs its call and returns the instance status of the
// first instance (0 without one).
inline int firstStatus(DEVmodel* models) {
  return models && models->instances ? fields(models->instances).status : 0;
}

// Reserves as many states as its first instance's value.
inline int probeSetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount) {
  if (models->instances)
    *stateCount += static_cast<int>(fields(models->instances).value);
  passLog().push_back(std::string("setup:") + circuit->deviceDatabase->device(models->type)->name +
                      (matrix ? "" : ":parked"));
  return firstStatus(models);
}
inline int probeGroupLoad(DEVmodel* models, Circuit* circuit, DEVmodel**) {
  passLog().push_back(std::string("group:") + circuit->deviceDatabase->device(models->type)->name);
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      LinInstance& f = fields(instance);
      if (f.throwCode)
        throw QuorvaneException(f.throwCode, std::string("fault in ") + instance->name);
      if (f.status) {
        circuit->currentInstanceName = f.line >= 0 ? instance->name : nullptr;
        circuit->currentLine = f.line;
        return f.status;
      }
    }
  return 0;
}
inline int probeInstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  passLog().push_back(std::string("inst:") + instance->name);
  LinInstance& f = fields(instance);
  if (f.throwCode)
    throw QuorvaneException(f.throwCode, std::string("fault in ") + instance->name);
  if (f.status) {
    circuit->currentInstanceName = f.line >= 0 ? instance->name : nullptr;
    circuit->currentLine = f.line;
  }
  return f.status;
}
inline int probeAccept(Circuit* circuit, DEVmodel* models, bool flag, DEVmodel**) {
  passLog().push_back(std::string("accept:") + circuit->deviceDatabase->device(models->type)->name +
                      (flag ? ":1" : ":0"));
  if (models->instances && fields(models->instances).throwCode)
    throw QuorvaneException(3, "Device exploded");
  return firstStatus(models);
}
inline int probeConvTest(DEVmodel* models, Circuit* circuit, ConvTestReport*, Circuit*) {
  passLog().push_back(std::string("conv:") + circuit->deviceDatabase->device(models->type)->name);
  if (models->instances && fields(models->instances).value != 0)
    circuit->nonConvergedCount += 1;
  return firstStatus(models);
}
inline void probeSetMode(Circuit* circuit, DEVinstance* instance, bool quad, Circuit*) {
  passLog().push_back(std::string("mode:") + instance->name + (quad ? ":q" : "") + ":" +
                      std::to_string(circuit->mode));
}
inline int probeResetHistory(Circuit* circuit, DEVmodel* models, bool flag) {
  passLog().push_back(std::string("reset:") + circuit->deviceDatabase->device(models->type)->name +
                      (flag ? ":1" : ":0"));
  return firstStatus(models);
}
inline int probeInitialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  passLog().push_back(std::string("ic:") + circuit->deviceDatabase->device(models->type)->name);
  return firstStatus(models);
}
inline int probeAcLoad(DEVmodel* models, Circuit* circuit) {
  passLog().push_back(std::string("ac:") + circuit->deviceDatabase->device(models->type)->name);
  return firstStatus(models);
}
inline int probePostSetup(Circuit* circuit, DEVmodel* models, DEVmodel**, int) {
  passLog().push_back(std::string("post:") + circuit->deviceDatabase->device(models->type)->name);
  return 0;
}

constexpr int kAsrcTypeId = 20001;
constexpr int kAsrcLinkId = 20002;

inline constexpr IFparamInfo kAsrcParams[] = {
    {"type", kAsrcTypeId, IF_STRING | IF_ASK, "PT_NONE", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"$linkinst", kAsrcLinkId, IF_STRING | IF_SET, "PT_NONE", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
};

inline int asrcAsk(Circuit*, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  if (id != kAsrcTypeId)
    return E_BADPARM;
  value->setString(fields(instance).value != 0 ? "current" : "voltage");
  return OK;
}

inline int asrcParam(Circuit*, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  if (id != kAsrcLinkId || !value->string())
    return E_BADPARM;
  passLog().push_back(std::string("link:") + instance->name + ">" + value->string());
  return OK;
}

struct LinDevice : SPICEdev {
  explicit LinDevice(const char* deviceName, int terminals) {
    name = deviceName;
    description = deviceName;
    terms = terminals;
    termNames = kTerms;
    instSize = sizeof(LinInstance);
    modelSize = sizeof(DEVmodel);
  }
};

struct TestDevices {
  TestDevices() {
    for (LinDevice* d : {&lr, &lv, &lg, &le}) {
      d->DEVbindMatrix = bindLinear;
      d->DEVinstLoad = loadLinear;
      d->DEVacLoad = acLoadLinear;
    }
    li.DEVacLoad = acLoadLinear;
    lx.DEVbindMatrix = bindUnregistered;
    for (LinDevice* d : {&p1, &p0}) {
      d->DEVsetup = probeSetup;
      d->DEVpostSetup = probePostSetup;
      d->DEVaccept = probeAccept;
      d->DEVacceptOp = probeAccept;
      d->DEVconvTest = probeConvTest;
      d->DEVsetMode = probeSetMode;
      d->DEVresetHistory = probeResetHistory;
      d->DEVinitialConditions = probeInitialConditions;
      d->DEVacLoad = probeAcLoad;
    }
    asrc.numInstanceParms = static_cast<int>(std::size(kAsrcParams));
    asrc.instanceParms = kAsrcParams;
    asrc.DEVask = asrcAsk;
    asrc.DEVparam = asrcParam;
    p1.setupPass = 1;
    // P1 loads per instance, P0 as a group (in group 0) and GR in group 7.
    p1.DEVinstLoad = probeInstLoad;
    p1.DEVbindMatrix = [](Circuit*, DEVinstance*, int) { return 0; };
    p0.DEVgroupLoad = probeGroupLoad;
    gr.DEVgroupLoad = probeGroupLoad;
    gr.loadGroup = 7;
    for (LinDevice* d : {&lr, &lv, &lg, &le, &li, &lx, &asrc, &p1, &p0, &gr})
      database.addDevice(d);
  }
  LinDevice lr{"LR", 2}, lv{"LV", 2}, lg{"LG", 4}, le{"LE", 4}, li{"LI", 2}, lx{"LX", 2}, asrc{"ASRC", 2}, p1{"P1", 2}, p0{"P0", 2}, gr{"GR", 2};
  TestDeviceTable database;
};

inline TestDevices& testDevices() {
  static TestDevices devices;
  return devices;
}

// A circuit over the test devices with nodes "1" .. "n"; it keeps the solver
// that setupCircuit chooses.
class LoadCircuit : public CircuitWithDevices {
public:
  explicit LoadCircuit(int nodes = 0) : CircuitWithDevices(&testDevices().database, "load test") {
    node("0"); // the first node is ground
    for (int i = 1; i <= nodes; ++i)
      node(std::to_string(i).c_str());
    passLog().clear();
  }

  CKTnode* nodeRecord(const char* name) {
    CKTnode* found = nullptr;
    CKTfindNodeByName(circuit(), &found, name);
    return found;
  }

  int setupForLoad() { return setupCircuit(circuit()); }

  // A model of the named device at the end of its type's list (or of the
  // parked list).
  DEVmodel* addModel(const char* device, const char* modelName, bool parked = false) {
    return appendModel(testDevices().database.findDevice(device), modelName, parked);
  }
  // An instance at the end of the model's list, with its nodes and value.
  DEVinstance* addInstance(DEVmodel* model, const char* instanceName, std::vector<int> nodes, double value = 0) {
    DEVinstance* instance = appendInstance(model, instanceName);
    LinInstance& f = fields(instance);
    for (std::size_t i = 0; i < nodes.size() && i < 5; ++i)
      f.nodes[i] = nodes[i];
    f.value = value;
    return instance;
  }
  DEVinstance* add(const char* device, const char* instanceName, std::vector<int> nodes, double value = 0) {
    const int type = testDevices().database.findDevice(device);
    DEVmodel* model = circuit()->modelLists[type] ? circuit()->modelLists[type] : addModel(device, device);
    return addInstance(model, instanceName, std::move(nodes), value);
  }
};

} // namespace load_test
