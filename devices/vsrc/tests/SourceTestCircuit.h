// A circuit over the source devices for their tests: instances made and
// connected by name, parameters set by keyword, the setup and temperature
// passes, and one Newton step through the circuit's real solver, exact for
// linear circuits. A VCCS whose controls are its own terminals serves as a
// conductance.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/LoadMode.h"
#include "devices/DeviceDatabase.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/cccs/Cccs.h"
#include "devices/ccvs/Ccvs.h"
#include "devices/isrc/IsrcInstance.h"
#include "devices/load/AuxiliaryLoads.h"
#include "devices/load/LoadPass.h"
#include "devices/vccs/Vccs.h"
#include "devices/vcvs/Vcvs.h"
#include "devices/vsrc/VsrcInstance.h"
#include "devices/setup/CircuitSetup.h"

namespace source_test {

// Owns a circuit together with the device database it is built on. A test adds instances and sets
// their parameters, calls `setup()` once the topology is complete, then `solve()` or `solveAc()`,
// and reads the results with `v()`, `ask()` or the circuit's vectors.
class SourceCircuit {
public:
  explicit SourceCircuit(const std::vector<SPICEdev*>& extra = {}) {
    for (SPICEdev* d : {static_cast<SPICEdev*>(&Vsource_dev), static_cast<SPICEdev*>(&Vsource_vpulse_dev),
                        static_cast<SPICEdev*>(&Isource_dev), static_cast<SPICEdev*>(&Isource_isine_dev),
                        static_cast<SPICEdev*>(&VCVS_dev), static_cast<SPICEdev*>(&CCCS_dev),
                        static_cast<SPICEdev*>(&VCCS_dev), static_cast<SPICEdev*>(&CCVS_dev)})
      database_.addDevice(d);
    // Further device types a test needs are registered after the standard ones and before the
    // circuit is created on the database.
    for (SPICEdev* d : extra)
      database_.addDevice(d);
    CKTcreateCircuit(&circuit_, &database_, YString("source test"), nullptr, 0);
    // Ground is created before any other node.
    node("0");
  }
  // The circuit is deleted in the destructor body, while the database member it refers to still
  // exists.
  ~SourceCircuit() { CKTdeleteCircuit(circuit_); }
  // A copy would hold the same circuit pointer and delete it a second time.
  SourceCircuit(const SourceCircuit&) = delete;
  SourceCircuit& operator=(const SourceCircuit&) = delete;

  Circuit* operator->() const { return circuit_; }
  // Lets a test pass the fixture itself wherever a kernel function takes a `Circuit*`.
  operator Circuit*() const { return circuit_; }
  OptionBlock& options() { return *circuit_->optionValues; }

  // An unknown name creates a node and does not fail, so after setup only names already in use
  // should be asked for.
  int node(const char* name) {
    CKTnode* found = nullptr;
    CKTfindOrCreateNode(circuit_, name, "", &found, NodeVisible);
    return found->number;
  }

  // An instance of the named device on the nodes of those names.
  DEVinstance* add(const char* device, const char* name, std::initializer_list<const char*> nodes) {
    const int type = database_.findDevice(device);
    // A reference to the list head, so the model created for the first instance of a type is
    // stored in the circuit and shared by later instances of that type.
    DEVmodel*& head = circuit_->modelLists[type];
    if (!head)
      head = DEVmodel::create(circuit_, type, CKTinternName(circuit_, device), sizeof(DEVmodel));
    DEVinstance* instance = nullptr;
    CKTcreateInstance(circuit_, head, &instance, name, false);
    int k = 0;
    // Nodes are bound in terminal order, positive before negative for the sources. The caller must
    // not list more nodes than the device has terminals.
    for (const char* n : nodes)
      CKTinstanceNodeNumbers(instance)[k++] = node(n);
    return instance;
  }
  // A conductance between two nodes.
  DEVinstance* conductance(const char* name, const char* a, const char* b, double g) {
    // Output and control terminals coincide, so the current from a to b is g * (v(a) - v(b)). With
    // g = 1e-3 and 6 V across it, that is 6 mA.
    DEVinstance* instance = add("VCCS", name, {a, b, a, b});
    set(instance, "gain", g);
    return instance;
  }

  int set(DEVinstance* instance, const char* param, double value) {
    IFparamValue v;
    v.setReal(value);
    // The index -1 addresses the parameter as a whole and not one element of a list.
    return devif_SetInstanceParam(circuit_, param, instance, &v, -1);
  }
  int set(DEVinstance* instance, const char* param, const std::vector<double>& values) {
    // The values are copied into the kernel's own array type, which a vector-valued `IFparamValue`
    // holds.
    RefArray<double> list(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
      list[i] = values[i];
    IFparamValue v;
    v.setRealVector(list);
    return devif_SetInstanceParam(circuit_, param, instance, &v, -1);
  }
  int setText(DEVinstance* instance, const char* param, const char* text) {
    IFparamValue v;
    v.setString(text);
    return devif_SetInstanceParam(circuit_, param, instance, &v, -1);
  }

  // Setup, then the temperature pass of every device type with models.
  int setup() {
    // The temperature passes run even when this fails. Only this result is returned; the results
    // of the passes are dropped.
    const int result = setupCircuit(circuit_);
    for (int type = 0; type < circuit_->numDeviceTypes; ++type) {
      SPICEdev* device = database_.device(type);
      if (circuit_->modelLists[type] && device->DEVtemperature)
        device->DEVtemperature(circuit_->modelLists[type], circuit_, device);
    }
    return result;
  }

  // One Newton step: load, order and factor, solve, in the circuit's precision.
  int solve(const LoadMode& mode = LoadMode(1, 1)) {
    // Every call loads and factors afresh, so a test can solve again in another mode without
    // leftovers from the previous matrix. For linear circuits this single step is already the
    // solution.
    if (int result = loadCircuit(circuit_, 0, false, mode))
      return result;
    const bool quad = circuit_->precisionMode == PrecisionQuad;
    if (int result = circuit_->solver->orderAndFactor(circuit_->matrix, 1e-13, 1e-3, 0.0, true, quad))
      return result;
    // The two precisions use separate vectors, and `v()` makes the same choice when it reads the
    // result back.
    if (quad)
      circuit_->solver->solveQuad(circuit_->matrix, circuit_->rhsQuad, circuit_->solutionQuad, true);
    else
      circuit_->solver->solve(circuit_->matrix, circuit_->rhs, circuit_->solution, true);
    return OK;
  }

  // The AC load and a complex solve; the AC solution is left in the
  // right-hand-side vectors.
  int solveAc() {
    if (int result = CKTacLoad(circuit_))
      return result;
    int reordered = 0;
    if (int result = circuit_->solver->orderAndFactorComplex(circuit_->matrix, 1e-13, 1e-3, &reordered))
      return result;
    // The solve works in place: the stimulus in both vectors is replaced by the real and imaginary
    // parts of the node voltages, so `v()` does not show the AC result.
    circuit_->solver->solveComplex(circuit_->matrix, circuit_->rhs, circuit_->rhsImag);
    return OK;
  }

  double v(const char* name) {
    const int n = node(name);
    if (circuit_->precisionMode == PrecisionQuad)
      return static_cast<double>(circuit_->solutionQuad[n]);
    return static_cast<double>(circuit_->solution[n]);
  }

  double ask(DEVinstance* instance, const char* param) {
    IFparamValue out;
    const IFparamInfo* info = nullptr;
    // The keyword must exist for this device type, since `info` stays null otherwise and is
    // dereferenced next.
    database_.instanceParamByName(param, instance->model->type, &info);
    EXPECT_EQ(devif_AskInstance(circuit_, instance, info->id, &out), OK) << param;
    // Flags and node numbers come back as integers and are widened to double. A complex answer
    // does not fit this return type and has to be read through `devif_AskInstance`.
    return out.kind == IF_VALUE_INTEGER ? out.integer() : out.real();
  }

  // Returns the messages as plain strings in list order, so a test can compare the whole list at
  // once.
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (const YString& text : CKTgetErrorList(circuit_)->errors.texts)
      out.push_back(text.str());
    return out;
  }

  DeviceDatabaseImp& database() { return database_; }

private:
  DeviceDatabaseImp database_;
  Circuit* circuit_ = nullptr;
};

} // namespace source_test
