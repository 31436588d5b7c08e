// The private device database and circuit of the circuit-database tests.
#include "kernel/tests/TestCircuit.h"

#include <cstring>

#include "kernel/CKTnode.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/Readback.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"

namespace {

// Used by both R2 and V2.
const char* const kR2Terms[] = {"p", "n"};
// The order fixes the terminal index used for nodes and currents in M4Fields: d is 0, b is 3.
const char* const kM4Terms[] = {"d", "g", "s", "b"};
const char* const kP2Terms[] = {"inp", "inn"};

// The numbers 1 to 4 are the ids under which m4Ask returns the terminal currents, so the two must
// be changed together.
const IFterminalInfo kM4TermInfo[] = {
    {"d", 0, 0, 1, 0, 0, nullptr},
    {"g", 0, 0, 2, 0, 0, nullptr},
    {"s", 0, 0, 3, 0, 0, nullptr},
    {"b", IF_TERMINAL_GROUND_RETURN, 0, 4, 0, 0, nullptr},
};
// One entry covers both names in kP2Terms, which is why P2 has two terminals but a numTermInfo of
// 1.
const IFterminalInfo kP2TermInfo[] = {{"in", IF_TERMINAL_PAIR, 0, 1, 0, 0, nullptr}};

const IFparamInfo kM4Params[] = {
    {"$multiplier", kM4MultiplierId, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0), -1, 0, 0, ""},
    {"M", kM4MId, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0), -1, 0, 0, ""},
};
// The name has the form of a voltage readback on purpose of the lookup test: a declared parameter
// has to win over it.
const IFparamInfo kV2Params[] = {
    {"vd", 20010, IF_REAL | IF_ASK, "PT_VOLT", IFparamDefault::ofReal(0.0), -1, 0, 0, ""},
};

// terminal is used as an index without a check, so it must be 0 to 3.
int m4GetTerminal(Circuit*, DEVinstance* instance, int terminal, int* node) {
  *node = m4Fields(instance).nodes[terminal];
  return 0;
}

int m4SetTerminal(Circuit*, DEVinstance* instance, int terminal, int node) {
  m4Fields(instance).nodes[terminal] = node;
  return 0;
}

// Ids 1 to 4 are shifted down by one, so id 3 (s) reads currents[2]. For an unknown id the value
// is left untouched and the result is not zero.
int m4Ask(Circuit*, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  M4Fields& f = m4Fields(instance);
  if (id >= 1 && id <= 4)
    value->setReal(f.currents[id - 1]);
  else if (id == kM4MultiplierId)
    value->setReal(f.multiplier);
  else if (id == kM4MId)
    value->setReal(f.m);
  else
    return 7;
  return 0;
}

int p2Ask(Circuit*, DEVinstance*, int id, IFparamValue* value, IFparamValue*) {
  if (id != 1)
    return 7;
  // The same value serves both halves of the pair; turning the sign for inn is left to the code
  // that asks.
  value->setReal(0.25);
  return 0;
}

// Names are compared as pointers, not as text, so the name passed in must come from the same
// symbol table as the instance's. The result is kV2BranchBase plus the first node, so a source
// from node 1 gives base + 1; 0 means no such instance.
int v2FindBranch(Circuit*, DEVmodel* models, const char* name, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* i = m->instances; i; i = i->next)
      if (i->name == name)
        return kV2BranchBase + CKTinstanceNodeNumbers(i)[0];
  return 0;
}

struct TestDevice : SPICEdev {
  TestDevice(const char* deviceName, int terminals, const char* const* names, int extraBytes) {
    name = deviceName;
    description = deviceName;
    terms = terminals;
    termNames = names;
    // The extra bytes lie directly behind the DEVinstance and hold the device's own data.
    instSize = static_cast<int>(sizeof(DEVinstance)) + extraBytes;
    modelSize = static_cast<int>(sizeof(DEVmodel)) + 64;
  }
};

// Not const, because the TestDeviceDatabase constructor fills in the remaining fields.
TestDevice r2Device("R2", 2, kR2Terms, 16);
TestDevice m4Device("M4", 4, kM4Terms, static_cast<int>(sizeof(M4Fields)));
TestDevice v2Device("V2", 2, kR2Terms, 16);
TestDevice p2Device("P2", 2, kP2Terms, 16);

} // namespace

// Only valid for M4 instances, as only these reserve sizeof(M4Fields) behind the DEVinstance; the
// other devices reserve 16 bytes.
M4Fields& m4Fields(DEVinstance* instance) {
  return *reinterpret_cast<M4Fields*>(reinterpret_cast<char*>(instance) + sizeof(DEVinstance));
}

TestDeviceDatabase::TestDeviceDatabase() {
  m4Device.DEVgetTerminalNode = m4GetTerminal;
  m4Device.DEVsetTerminalNode = m4SetTerminal;
  m4Device.DEVask = m4Ask;
  m4Device.numTermInfo = 4;
  m4Device.termInfo = kM4TermInfo;
  m4Device.numInstanceParms = 2;
  m4Device.instanceParms = kM4Params;
  v2Device.DEVfindBranch = v2FindBranch;
  v2Device.numInstanceParms = 1;
  v2Device.instanceParms = kV2Params;
  p2Device.DEVask = p2Ask;
  p2Device.numTermInfo = 1;
  p2Device.termInfo = kP2TermInfo;
  // The devices are added after their functions and tables are set.
  database.addDevice(readbackDevice());
  database.addDevice(&r2Device);
  database.addDevice(&m4Device);
  database.addDevice(&v2Device);
  database.addDevice(&p2Device);
  // Type numbers are looked up by name, so the tests do not depend on the order of registration.
  r2 = database.findDevice("R2");
  m4 = database.findDevice("M4");
  v2 = database.findDevice("V2");
  p2 = database.findDevice("P2");
}

TestDeviceDatabase& testDevices() {
  // Built on the first call and then shared by all callers, which suits the file-level device
  // objects it registers.
  static TestDeviceDatabase devices;
  return devices;
}

DEVmodel* addModel(Circuit* circuit, int type, const char* name) {
  SPICEdev* device = circuit->deviceDatabase->device(type);
  // The name is interned so that equal names share one pointer, and the size comes from the device
  // description.
  DEVmodel* model = DEVmodel::create(circuit, type, CKTinternName(circuit, name), device->modelSize);
  // New models go to the head of the list, so the latest one comes first.
  model->next = circuit->modelLists[type];
  circuit->modelLists[type] = model;
  return model;
}

DEVinstance* addInstance(Circuit* circuit, DEVmodel* model, const char* name, std::initializer_list<int> nodes) {
  DEVinstance* instance = nullptr;
  CKTcreateInstance(circuit, model, &instance, name, false);
  int i = 0;
  // Nodes are given in terminal order. The list must not be longer than the device's terminals, as
  // the index is not checked.
  for (int node : nodes)
    CKTinstanceNodeNumbers(instance)[i++] = node;
  return instance;
}

// Nodes are created in the order given. The Readbacks fixture lists "0" first and then refers to
// its other nodes as 1 to 4.
void addNodes(Circuit* circuit, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    CKTnode* node = nullptr;
    CKTfindOrCreateNode(circuit, name, "", &node, NodeVisible);
  }
}
