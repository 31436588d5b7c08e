// The private device database and circuit of the circuit-database tests.
#include "Ckt/tests/TestCircuit.h"

#include <cstring>

#include "devices/DEVinstance.h"
#include "devices/DEVmodel.h"

namespace {

// Terminal node numbers follow the 64-byte generic header.
std::int32_t* nodesOf(DEVinstance* instance) {
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(instance) + sizeof(DEVinstance));
}

const char* const kR2Terms[] = {"p", "n"};
const char* const kM4Terms[] = {"d", "g", "s", "b"};

// The terminal is a zero-based index in the order of kM4Terms, so 2 reads the node of "s"; no
// range check is made here.
int m4GetTerminal(Circuit*, DEVinstance* instance, int terminal, int* node) {
  *node = nodesOf(instance)[terminal];
  return 0;
}

int m4SetTerminal(Circuit*, DEVinstance* instance, int terminal, int node) {
  nodesOf(instance)[terminal] = node;
  return 0;
}

// The result is built from the instance's first node: a V2 on node 3 reports 103. Zero is the
// answer when no model holds a matching instance.
int v2FindBranch(Circuit*, DEVmodel* models, const char* name, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* i = m->instances; i; i = i->next)
      if (i->name == name)
        return kV2BranchBase + nodesOf(i)[0];
  return 0;
}

void fill(SPICEdev& d, const char* name, int terms, const char* const* names) {
  d.name = name;
  d.description = name;
  d.terms = terms;
  d.termNames = names;
  // The 16 extra bytes hold four 32-bit node numbers. M4 fills them all and the two-terminal
  // devices use the first two, so a device with five terminals would need a larger record.
  d.instSize = static_cast<int>(sizeof(DEVinstance) + 16);
  d.modelSize = static_cast<int>(sizeof(DEVmodel) + 64);
}

SPICEdev r2Device, m4Device, v2Device;

} // namespace

// The records are file-level objects handed over by address, so they are completed first and must
// outlive the database.
TestDeviceDatabase::TestDeviceDatabase() {
  fill(r2Device, "R2", 2, kR2Terms);
  fill(m4Device, "M4", 4, kM4Terms);
  m4Device.DEVgetTerminalNode = m4GetTerminal;
  m4Device.DEVsetTerminalNode = m4SetTerminal;
  fill(v2Device, "V2", 2, kR2Terms);
  v2Device.DEVfindBranch = v2FindBranch;
  database.addDevice(&r2Device);
  database.addDevice(&m4Device);
  database.addDevice(&v2Device);
  r2 = database.findDevice("R2");
  m4 = database.findDevice("M4");
  v2 = database.findDevice("V2");
}

TestDeviceDatabase& testDevices() {
  static TestDeviceDatabase devices;
  return devices;
}

TestCircuit::TestCircuit(int nodeCountHint) {
  // Every test circuit points at the same database, which as a function-local static is built on
  // the first call.
  CKTcreateCircuit(&circuit_, &testDevices().database, YString("test circuit"), nullptr, nodeCountHint);
}

TestCircuit::~TestCircuit() { CKTdeleteCircuit(circuit_); }
