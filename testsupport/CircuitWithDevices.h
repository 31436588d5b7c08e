// A circuit for the unit tests over a device database of its own, or over one
// that the test shares between circuits: nodes by name, models and instances
// appended in list order, and per-equation vectors that the circuit owns.
#pragma once

#include <initializer_list>

#include "kernel/Circuit.h"
#include "testsupport/TestDeviceTable.h"

class CircuitWithDevices {
public:
  // A table of its own holding the descriptors, which take type indexes 0, 1,
  // ... in the order given.
  explicit CircuitWithDevices(std::initializer_list<SPICEdev*> devices = {}, const char* title = "");
  // A circuit over a database that the test keeps.
  explicit CircuitWithDevices(DeviceDatabaseInterface* database, const char* title = "", int nodeCountHint = 0);
  ~CircuitWithDevices();
  CircuitWithDevices(const CircuitWithDevices&) = delete;
  CircuitWithDevices& operator=(const CircuitWithDevices&) = delete;

  Circuit* operator->() const { return circuit_; }
  operator Circuit*() const { return circuit_; }
  Circuit* circuit() const { return circuit_; }
  DeviceDatabaseInterface* database() const { return circuit_->deviceDatabase; }
  // The table of its own (empty when the circuit runs over the test's database).
  TestDeviceTable& ownTable() { return ownTable_; }
  OptionBlock& options() const { return *circuit_->optionValues; }

  // The equation number of the visible node of that name, made when missing.
  int node(const char* name);
  // The same for a node of a given kind (NodeCircuit, NodeInternal ...).
  int nodeOfKind(const char* name, int kind);
  // A model of the type at the end of its list (of the parked list when
  // `parked`), with the device's record size.
  DEVmodel* appendModel(int type, const char* name, bool parked = false);
  // An instance of the model, made by CKTcreateInstance, at the end of the
  // model's list.
  DEVinstance* appendInstance(DEVmodel* model, const char* name);
  // Zeroed right-hand side, solution and imaginary right-hand side in 80 bits
  // and the binary128 pair, `rows` cells each, owned by the circuit.
  void allocateVectors(int rows);

private:
  TestDeviceTable ownTable_;
  Circuit* circuit_ = nullptr;
};
