// A circuit over a small private device database for the circuit-database
// tests, and helpers that add models, instances and nodes:
// - "R2": two terminals "p", "n" kept in the record, no terminal operations;
// - "M4": terminals "d", "g", "s", "b" with terminal operations, terminal
//   currents (ids 1 to 4; "b" is left out of the power), "$multiplier" and "M";
// - "V2": terminals "p", "n", reports its own branch and has a parameter "vd";
// - "P2": one differential terminal "in" (terminals "inp", "inn");
// - "$internal1": the readback device.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernel/Circuit.h"
#include "testsupport/CircuitWithDevices.h"
#include "testsupport/TestDeviceTable.h"

struct TestDeviceDatabase {
  TestDeviceDatabase();
  TestDeviceTable database;
  int r2 = -1;
  int m4 = -1;
  int v2 = -1;
  int p2 = -1;
};

TestDeviceDatabase& testDevices();

// A fresh circuit over the test database, deleted with the object.
class TestCircuit : public CircuitWithDevices {
public:
  explicit TestCircuit(int nodeCountHint = 0)
      : CircuitWithDevices(&testDevices().database, "test circuit", nodeCountHint) {}
};

// The branch equation that "V2" instances report: 100 + the instance's first node.
inline constexpr int kV2BranchBase = 100;
// Parameter ids of "M4".
inline constexpr int kM4MultiplierId = 20001;
inline constexpr int kM4MId = 20002;

// The fields of an "M4" instance after the generic header.
struct M4Fields {
  std::int32_t nodes[4];
  double currents[4];
  double multiplier;
  double m;
};
M4Fields& m4Fields(struct DEVinstance* instance);

// A model of that type and name at the head of the circuit's list.
struct DEVmodel* addModel(Circuit* circuit, int type, const char* name);
// An instance of the model (through CKTcreateInstance) with its terminal nodes.
struct DEVinstance* addInstance(Circuit* circuit, struct DEVmodel* model, const char* name,
                                std::initializer_list<int> nodes);
// Creates the named nodes in order (the first one is numbered 0).
void addNodes(Circuit* circuit, std::initializer_list<const char*> names);
