// A circuit for the tests of the passive devices: the installed devices of the
// test program plus two test sources, parameters set and asked by name, the
// setup and temperature passes, and the solves of an operating point, of
// backward-Euler transient steps and of an AC point through the real solvers,
// in the circuit's precision and in the standard or incremental form.
// - "TV": voltage source of `value` (AC magnitude `acValue`) from node 0 to
//   node 1, branch equation node 2;
// - "TI": current source of `value` (AC `acValue`) from node 0 through the
//   source to node 1.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/LoadMode.h"
#include "devices/DeviceDatabase.h"
#include "devices/DevicePasses.h"
#include "devices/ModelCreation.h"
#include "devicetypes/ModelMapLookup.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ProbeValueSink.h"
#include "kernel/device/SPICEdev.h"
#include "kernel/StateAlloc.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/capacitors/Cap1Cap3.h"
#include "devices/capacitors/CapSimple.h"
#include "devices/capacitors/Capacitor.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/inductors/Inductor.h"
#include "devices/inductors/MutualInductance.h"
#include "devices/load/AuxiliaryLoads.h"
#include "devices/load/LoadPass.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/resistors/Resistor.h"
#include "devices/setup/CircuitSetup.h"

namespace passive_test {

struct SourceInstance {
  DEVinstance gen;
  std::int32_t nodes[3];
  double value;
  double acValue;
  Real80* cells[4];
  Quad* quadCells[4];
};

inline SourceInstance& source(DEVinstance* instance) { return *reinterpret_cast<SourceInstance*>(instance); }

inline bool isVoltageSource(const Circuit* circuit, const DEVinstance* instance) {
  return std::strcmp(circuit->deviceDatabase->device(instance->model->type)->name, "TV") == 0;
}

inline int bindSource(Circuit* circuit, DEVinstance* instance, int pass) {
  SourceInstance& s = source(instance);
  s.quadCells[0] = nullptr; // looked up again in the new matrix
  if (!isVoltageSource(circuit, instance))
    return OK;
  const int p = s.nodes[0], n = s.nodes[1], b = s.nodes[2];
  const int rows[4][2] = {{p, b}, {n, b}, {b, p}, {b, n}};
  for (int k = 0; k < 4; ++k)
    s.cells[k] = devif_MakeElementMP(circuit, rows[k][0], rows[k][1], instance->loadPartition, pass, "TV", 0);
  return OK;
}

template <class Cell>
void loadSource(Circuit* circuit, DEVinstance* instance, Cell* const* cells, const Cell* x, Cell* rhs) {
  SourceInstance& s = source(instance);
  const int p = s.nodes[0], n = s.nodes[1], b = s.nodes[2];
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const Cell value = static_cast<Cell>(s.value * circuit->sourceFactor);
  if (!isVoltageSource(circuit, instance)) {
    rhs[p] -= value;
    rhs[n] += value;
    return;
  }
  *cells[0] += 1;
  *cells[1] -= 1;
  *cells[2] += 1;
  *cells[3] -= 1;
  if (incremental) {
    rhs[b] += value - (x[p] - x[n]);
    rhs[p] -= x[b];
    rhs[n] += x[b];
  } else {
    rhs[b] += value;
  }
}

inline int loadSourceInstance(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  if (circuit->precisionMode == PrecisionQuad) {
    SourceInstance& s = source(instance);
    if (isVoltageSource(circuit, instance) && !s.quadCells[0]) {
      const int p = s.nodes[0], n = s.nodes[1], b = s.nodes[2];
      const int rows[4][2] = {{p, b}, {n, b}, {b, p}, {b, n}};
      for (int k = 0; k < 4; ++k)
        s.quadCells[k] = devif_FindElementMP(circuit, rows[k][0], rows[k][1], instance->loadPartition);
    }
    loadSource<Quad>(circuit, instance, s.quadCells, circuit->solutionQuad, circuit->rhsQuad);
  } else {
    loadSource<Real80>(circuit, instance, source(instance).cells, circuit->solution, circuit->rhs);
  }
  return OK;
}

inline int acLoadSources(DEVmodel* models, Circuit* circuit) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      SourceInstance& s = source(instance);
      if (isVoltageSource(circuit, instance)) {
        for (int k = 0; k < 4; ++k)
          *s.cells[k] += k % 2 == 0 ? 1 : -1;
        circuit->rhs[s.nodes[2]] += s.acValue;
      } else {
        circuit->rhs[s.nodes[0]] -= s.acValue;
        circuit->rhs[s.nodes[1]] += s.acValue;
      }
    }
  return OK;
}

struct SourceDevice : SPICEdev {
  explicit SourceDevice(const char* deviceName) {
    name = deviceName;
    description = deviceName;
    terms = 2;
    DEVbindMatrix = bindSource;
    DEVinstLoad = loadSourceInstance;
    DEVacLoad = acLoadSources;
    instSize = sizeof(SourceInstance);
    modelSize = sizeof(DEVmodel);
  }
};

// The devices the test program has enrolled, and the two test sources. The
// passive devices are named here so that their loaders are linked in.
struct PassiveDevices {
  PassiveDevices() {
    database.installDevices(&map);
    database.addDevice(&voltageSource);
    database.addDevice(&currentSource);
  }
  const SPICEdev* const passive[7] = {&Resistor_dev, &CapSimple_dev, &Capacitor_dev, &CAP1_dev,
                                      &CAP3_dev,     &IND1_dev,      &MUT1_dev};
  SourceDevice voltageSource{"TV"};
  SourceDevice currentSource{"TI"};
  ModelMapTable map;
  // The process-wide database, through which a circuit frees its models.
  DeviceDatabaseImp& database = *DeviceDatabaseImp::instance();
};

inline PassiveDevices& passiveDevices() {
  static PassiveDevices devices;
  return devices;
}

// The unit step response of a first-order lag of time constant tau after n
// steps of size h: backward Euler throughout (order 1), or a first backward
// Euler step and then the trapezoidal rule (order 2).
inline double discreteStepResponse(int n, double h, double tau, int order) {
  const double first = 1.0 - tau / (tau + h);
  if (order == 1)
    return 1.0 - std::pow(tau / (tau + h), n);
  const double a = h / (2 * tau);
  return 1.0 - (1.0 - first) * std::pow((1 - a) / (1 + a), n - 1);
}

// The probe outputs written, in order: (output index, value).
class RecordingSink : public ProbeValueSink {
public:
  void writeValue(double, double value, int index) override { written.emplace_back(index, value); }
  std::vector<std::pair<int, double>> written;
};

class PassiveCircuit {
public:
  // `conv` chooses the precision as the option does (0 double, 3 80-bit, 5 binary128).
  explicit PassiveCircuit(int conv = 0) {
    CKTcreateCircuit(&circuit_, &passiveDevices().database, YString("passive test"), nullptr, 0);
    node("0"); // the first node is ground
    options().conv = conv;
    circuit_->temperature = 300.15;
  }
  ~PassiveCircuit() { CKTdeleteCircuit(circuit_); }
  PassiveCircuit(const PassiveCircuit&) = delete;
  PassiveCircuit& operator=(const PassiveCircuit&) = delete;

  Circuit* operator->() const { return circuit_; }
  operator Circuit*() const { return circuit_; }
  OptionBlock& options() const { return *circuit_->optionValues; }
  static DeviceDatabaseImp& database() { return passiveDevices().database; }
  static ModelMapTable& modelMap() { return passiveDevices().map; }
  // The model map entry of a type name at level 0; null when there is none.
  static const ModelMapEntry* mapEntry(const char* typeName) {
    const int index = findModelMapEntry(modelMap(), typeName, 0, "");
    return index < 0 ? nullptr : &modelMap().entries[static_cast<std::size_t>(index)];
  }

  int node(const char* name) {
    CKTnode* found = nullptr;
    CKTfindOrCreateNode(circuit_, name, "", &found, NodeVisible);
    return found->number;
  }

  DEVmodel* model(const char* device, const char* name) {
    const int type = database().findDevice(device);
    assert(type >= 0 && "a device the test program installs");
    DEVmodel* created = nullptr;
    CKTcreateModel(circuit_, type, &created, name, "", "", false);
    return created;
  }
  // A model of the device with the given parameters, each of which the
  // device must accept.
  DEVmodel* model(const char* device, const char* name,
                  std::initializer_list<std::pair<const char*, double>> params) {
    DEVmodel* created = model(device, name);
    for (const auto& [keyword, value] : params)
      EXPECT_EQ(setModel(created, keyword, value), OK) << keyword;
    return created;
  }
  // The device's default model "$<device>", made on first use.
  DEVmodel* defaultModel(const char* device) { return model(device, ("$" + std::string(device)).c_str()); }

  DEVinstance* add(DEVmodel* owner, const char* name, std::initializer_list<const char*> nodes) {
    DEVinstance* instance = nullptr;
    CKTcreateInstance(circuit_, owner, &instance, name, false);
    std::int32_t* words = CKTinstanceNodeNumbers(instance);
    for (const char* n : nodes)
      *words++ = node(n);
    return instance;
  }
  DEVinstance* add(const char* device, const char* name, std::initializer_list<const char*> nodes) {
    return add(defaultModel(device), name, nodes);
  }
  DEVinstance* voltageSource(const char* name, const char* p, const char* n, double value, double acValue = 0) {
    DEVinstance* v = add("TV", name, {p, n, (std::string(name) + "#branch").c_str()});
    source(v).value = value;
    source(v).acValue = acValue;
    return v;
  }
  DEVinstance* currentSource(const char* name, const char* p, const char* n, double value, double acValue = 0) {
    DEVinstance* i = add("TI", name, {p, n});
    source(i).value = value;
    source(i).acValue = acValue;
    return i;
  }

  int set(DEVinstance* instance, const char* name, double value) {
    IFparamValue v;
    v.setReal(value);
    return devif_SetInstanceParam(circuit_, name, instance, &v, -1);
  }
  int set(DEVinstance* instance, const char* name, std::initializer_list<double> values) {
    RefArray<double> vector(values.size());
    std::size_t k = 0;
    for (double x : values)
      vector[k++] = x;
    IFparamValue v;
    v.setRealVector(vector);
    return devif_SetInstanceParam(circuit_, name, instance, &v, -1);
  }
  int setText(DEVinstance* instance, const char* name, const char* text) {
    IFparamValue v;
    v.setString(text);
    return devif_SetInstanceParam(circuit_, name, instance, &v, -1);
  }
  int setModel(DEVmodel* owner, const char* name, double value) {
    IFparamValue v;
    v.setReal(value);
    return devif_SetModelParam(circuit_, &database(), name, owner, &v, -1);
  }
  // The answer of the device's ask for the named parameter; `status` gets its result.
  IFparamValue ask(DEVinstance* instance, const char* name, int* status = nullptr) {
    const IFparamInfo* info = nullptr;
    IFparamValue out;
    int result = E_BADPARM;
    if (database().instanceParamByName(name, instance->model->type, &info) && info)
      result = CKTaskInstance(circuit_, instance, info->id, &out, nullptr);
    if (status)
      *status = result;
    return out;
  }
  double askReal(DEVinstance* instance, const char* name) {
    IFparamValue v = ask(instance, name);
    if (v.kind == IF_VALUE_REAL || v.kind == IF_VALUE_COMPLEX)
      return v.complexValue().real();
    double x = 0;
    std::memcpy(&x, &v.payload.words[0], sizeof x); // a field copied by position
    return x;
  }

  // Setup, then the temperature pass of every device type, as an analysis
  // starts (a failed setup starts none); the first failure.
  int setup() {
    const int result = setupCircuit(circuit_);
    return result != OK ? result : temperaturePass();
  }
  int temperaturePass() {
    int result = OK;
    for (int type = 0; type < circuit_->numDeviceTypes; ++type) {
      const SPICEdev* device = circuit_->deviceDatabase->device(type);
      if (device && device->DEVtemperature && circuit_->modelLists[type]) {
        const int status = device->DEVtemperature(circuit_->modelLists[type], circuit_, device);
        if (result == OK)
          result = status;
      }
    }
    CKTcapApplyValueChanges(circuit_); // the batch takes the new values
    return result;
  }

  // Newton iterations of one load mode until the solution stops changing.
  int newton(int mode, int firstInit, int laterInit = 1, int maxIterations = 20) {
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
      if (int result = loadCircuit(circuit_, iteration, false, LoadMode(mode, iteration == 0 ? firstInit : laterInit)))
        return result;
      const double change = solveOnce();
      if (change < 0)
        return E_SINGULAR;
      if (iteration > 0 && change <= 1e-12) // the rounding floor of double states
        return OK;
    }
    return E_ITERLIM;
  }
  int operatingPoint() { return newton(1, 2); }
  int transientOperatingPoint() { return newton(4, 2); }

  // The operating point becomes every earlier point of the transient.
  void beginTransient() {
    for (int k = 1; k < CKTstateVectorCount(circuit_); ++k)
      std::copy(circuit_->states[0], circuit_->states[0] + circuit_->numStates, circuit_->states[k]);
    circuit_->timeStep = 0;
    circuit_->resetTime();
  }

  // One step of size h, backward Euler (order 1) or trapezoidal (order 2);
  // the first step after the operating point starts from it. The states move
  // on afterwards.
  int step(double h, bool first, int order = 1) {
    circuit_->integMethod = 1; // trapezoidal
    circuit_->integOrder = order;
    circuit_->integCoeffs[0] = (order == 1 ? 1.0L : 2.0L) / h;
    circuit_->integCoeffs[1] = order == 1 ? -1.0L / h : 1.0L;
    circuit_->previousSteps[1] = circuit_->timeStep;
    circuit_->timeStep = h;
    circuit_->advanceTime(h);
    const int result = newton(2, first ? 4 : 1);
    rotateStates();
    return result;
  }

  // The small-signal set-up load at the operating point, then the AC load and
  // a complex solve at angular frequency omega. The circuit is set up with the
  // analysis mode of an AC job, so that its solver takes complex values.
  int acPoint(double omega) {
    if (int result = loadCircuit(circuit_, 0, false, LoadMode(1, 3)))
      return result;
    circuit_->omega = omega;
    circuit_->sweepAnalysisType = 3;
    if (int result = CKTacLoad(circuit_))
      return result;
    int reordered = 0;
    if (int result = circuit_->solver->orderAndFactorComplex(circuit_->matrix, 1e-13, 1e-3, &reordered))
      return result;
    circuit_->solver->solveComplex(circuit_->matrix, circuit_->rhs, circuit_->rhsImag);
    circuit_->rhs[0] = circuit_->rhsImag[0] = 0; // ground, where loads stamped its row
    return OK;
  }

  double v(const char* name) { return v(node(name)); }
  double v(int equation) const {
    if (circuit_->precisionMode == PrecisionQuad)
      return static_cast<double>(circuit_->solutionQuad[equation]);
    return static_cast<double>(circuit_->solution[equation]);
  }
  Quad vQuad(int equation) const { return circuit_->solutionQuad[equation]; }

  std::vector<std::string> errors() const {
    std::vector<YString> found;
    CKTgetErrors(circuit_, &found);
    return texts(found);
  }
  // The model audit's findings as "<instance> <code> <condition>", sorted.
  std::vector<std::string> auditFindings() const {
    YList<AuditEntry> findings;
    CKTmodelAudit(circuit_, &findings);
    std::vector<std::string> out;
    for (const AuditEntry& e : findings)
      out.push_back(std::string(e.instanceName.c_str()) + " " + std::to_string(e.code) + " " + e.condition.c_str());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> warnings() const {
    std::vector<YString> found;
    CKTgetWarnings(circuit_, &found);
    return texts(found);
  }

  void rotateStates() {
    const int count = CKTstateVectorCount(circuit_);
    double* oldest = circuit_->states[count - 1];
    for (int k = count - 1; k > 0; --k)
      circuit_->states[k] = circuit_->states[k - 1];
    circuit_->states[0] = oldest;
    if (circuit_->numStates > 0)
      std::copy(circuit_->states[1], circuit_->states[1] + circuit_->numStates, circuit_->states[0]);
  }

private:
  // Orders, factors and solves the loaded system; updates the solution in the
  // standard or incremental form and gives the largest relative change, or -1
  // for a singular matrix. As the matrix sums its 80-bit and binary128 cells,
  // the binary128 right-hand side takes what double-precision loads wrote.
  // Afterwards the right-hand side holds the solve's result (the solution, or
  // the increment) and the 80-bit solution follows the binary128 one.
  double solveOnce() {
    const bool quad = circuit_->precisionMode == PrecisionQuad;
    const bool incremental = circuit_->optionBlock->enableIncrementalIteration != 0;
    if (circuit_->solver->orderAndFactor(circuit_->matrix, 1e-13, 1e-3, 0.0, true, quad) != OK)
      return -1;
    const int n = circuit_->solver->getSize(circuit_->matrix);
    double change = 0;
    if (quad) {
      for (int i = 0; i <= n; ++i)
        circuit_->rhsQuad[i] += static_cast<Quad>(circuit_->rhs[i]);
      std::vector<Quad> next(static_cast<std::size_t>(n) + 1);
      circuit_->solver->solveQuad(circuit_->matrix, circuit_->rhsQuad, next.data(), true);
      for (int i = 1; i <= n; ++i) {
        circuit_->rhs[i] = static_cast<Real80>(next[i]);
        const Quad x = incremental ? circuit_->solutionQuad[i] + next[i] : next[i];
        change =
            std::max(change, relativeChange(static_cast<double>(circuit_->solutionQuad[i]), static_cast<double>(x)));
        circuit_->solutionQuad[i] = x;
        circuit_->solution[i] = static_cast<Real80>(x);
      }
    } else {
      std::vector<Real80> next(static_cast<std::size_t>(n) + 1);
      circuit_->solver->solve(circuit_->matrix, circuit_->rhs, next.data(), true);
      for (int i = 1; i <= n; ++i) {
        circuit_->rhs[i] = next[i];
        const Real80 x = incremental ? circuit_->solution[i] + next[i] : next[i];
        change = std::max(change, relativeChange(static_cast<double>(circuit_->solution[i]), static_cast<double>(x)));
        circuit_->solution[i] = x;
      }
    }
    return change;
  }
  static std::vector<std::string> texts(const std::vector<YString>& list) {
    std::vector<std::string> out;
    for (const YString& text : list)
      out.emplace_back(text.c_str());
    return out;
  }
  static double relativeChange(double before, double after) {
    return std::fabs(after - before) / (std::fabs(after) + 1e-9);
  }

  Circuit* circuit_ = nullptr;
};

} // namespace passive_test
