// A circuit record for jobs and parameters, made and deleted with the test.
#pragma once

#include "kernel/Circuit.h"

struct CircuitRecord {
  CircuitRecord() { CKTcreateCircuit(&circuit, nullptr, "test", nullptr, 1); }
  ~CircuitRecord() { CKTdeleteCircuit(circuit); }
  CircuitRecord(const CircuitRecord&) = delete;
  CircuitRecord& operator=(const CircuitRecord&) = delete;

  Circuit* circuit = nullptr;
};
