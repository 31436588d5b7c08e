// A circuit over a small private device database for the circuit-database
// tests: a two-terminal device "R2" that keeps its nodes in the record, a
// four-terminal device "M4" with terminal operations, and a source "V2" that
// reports its own branch.
#pragma once

#include <cstdint>

#include "Ckt/Circuit.h"
#include "devices/DeviceDatabase.h"

struct TestDeviceDatabase {
  TestDeviceDatabase();
  DeviceDatabaseImp database;
  int r2 = -1;
  int m4 = -1;
  int v2 = -1;
};

// The shared database (built once) and a fresh circuit over it.
TestDeviceDatabase& testDevices();

class TestCircuit {
public:
  explicit TestCircuit(int nodeCountHint = 0);
  ~TestCircuit();
  TestCircuit(const TestCircuit&) = delete;
  TestCircuit& operator=(const TestCircuit&) = delete;
  Circuit* operator->() const { return circuit_; }
  operator Circuit*() const { return circuit_; }

private:
  Circuit* circuit_ = nullptr;
};

// The branch equation that "V2" instances report: 100 + the instance's first node.
inline constexpr int kV2BranchBase = 100;
