// Model and instance lookups and the branch-current probe.
#include "kernel/CircuitLookups.h"

#include <atomic>
#include <string>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

// Walks the per-type linked lists in circuit->modelLists to find models and instances, and finds
// or builds the equation that carries an instance's branch current. CKTfindBranch asks the device
// functions first, then looks for a probe it built earlier, and creates a new one only when both
// fail. Building needs the adder held in this process-wide atomic, so setControlledElementAdder
// has to run before the first probe. Terminal nodes are read through the device's own accessor
// when it has one, otherwise from the instance's node-number array.
std::atomic<ControlledElementAdder> controlledElementAdder{nullptr};

// Compares name addresses, not characters, so equal text held at another address finds nothing.
// Callers have to pass the circuit's interned pointer.
DEVinstance* findInstanceByPointer(Circuit* circuit, const char* name) {
  for (int type = 0; type < circuit->numDeviceTypes; ++type)
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        if (instance->name == name)
          return instance;
  return nullptr;
}

int terminalZeroNode(Circuit* circuit, SPICEdev* device, DEVinstance* instance) {
  int node = 0;
  if (device->DEVgetTerminalNode)
    device->DEVgetTerminalNode(circuit, instance, 0, &node);
  else
    node = CKTinstanceNodeNumbers(instance)[0];
  return node;
}

} // namespace

void setControlledElementAdder(ControlledElementAdder adder) { controlledElementAdder.store(adder); }

int CKTfindBranch(Circuit* circuit, const char* instanceName) {
  const bool named = instanceName && *instanceName;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    SPICEdev* device = circuit->deviceDatabase->device(type);
    // A result of 0 means this device type does not know the instance, so the search moves on to
    // the next type. Types without models are not asked.
    if (named && device->DEVfindBranch && circuit->modelLists[type])
      if (const int branch = device->DEVfindBranch(circuit, circuit->modelLists[type], instanceName, nullptr))
        return branch;
  }
  DEVinstance* instance = named ? findInstanceByPointer(circuit, instanceName) : nullptr;
  if (!instance)
    return 0;
  SPICEdev* device = circuit->deviceDatabase->device(instance->model->type);
  const std::string base(instanceName);
  const char* branchName = CKTinternName(circuit, (base + ".branch").c_str());
  const char* internalName = CKTinternName(circuit, (base + ".internal").c_str());

  // A probe built before is recognised by its nodes with terminal 0 moved onto it.
  CKTnode* existingBranch = nullptr;
  CKTnode* existingInternal = nullptr;
  // The two node names alone do not prove that a probe exists; terminal 0 must also sit on the
  // internal node. Without this step a second call would insert a second probe in series.
  if (CKTfindNodeByName(circuit, &existingBranch, branchName) == OK &&
      CKTfindNodeByName(circuit, &existingInternal, internalName) == OK &&
      terminalZeroNode(circuit, device, instance) == existingInternal->number)
    return existingBranch->number;

  const ControlledElementAdder addElement = controlledElementAdder.load();
  // A device that reads terminals through an accessor must also offer the setter, while one
  // without the accessor has its node array written directly. The test comes before any node is
  // made, so a refusal adds no half-built probe.
  const bool canMove = !device->DEVgetTerminalNode || device->DEVsetTerminalNode;
  if (!addElement || !canMove)
    return 0;

  const char* g1 = CKTinternName(circuit, (base + ".g1").c_str());
  const char* g2 = CKTinternName(circuit, (base + ".g2").c_str());
  int branch = 0;
  int internal = 0;
  devif_MakeInternalNode(circuit, branchName, nullptr, "", 0, &branch, instance);
  devif_MakeInternalNode(circuit, internalName, nullptr, "", 1, &internal, instance);

  // The old node must be read before terminal 0 is moved; otherwise the source would have the
  // internal node at both ends.
  int outer = 0;
  if (device->DEVgetTerminalNode) {
    device->DEVgetTerminalNode(circuit, instance, 0, &outer);
    device->DEVsetTerminalNode(circuit, instance, 0, internal);
  } else {
    outer = CKTinstanceNodeNumbers(instance)[0];
    CKTinstanceNodeNumbers(instance)[0] = internal;
  }
  // A zero-volt source from outer to internal whose current is the equation branch.
  int handle = 0;
  // The first element sends a current equal to the branch unknown from outer to internal. The
  // second puts V(outer) - V(internal) into the branch row, which forces the two voltages to be
  // equal. A branch solution of 0.002 thus means 2 mA flowing from the outer node towards terminal
  // 0.
  addElement(circuit, outer, internal, branch, 0, 1.0, &handle, g1);
  addElement(circuit, branch, 0, outer, internal, 1.0, &handle, g2);
  return branch;
}

int CKTfindModel(Circuit* circuit, int* type, DEVmodel** model, const char* name, bool hideProtected) {
  DEVmodel* localSlot = nullptr;
  DEVmodel** slot = model ? model : &localSlot;
  // A slot that already holds a model is taken as the answer, and neither the name nor
  // hideProtected is looked at. Callers who want a search must set *model to null first.
  if (*slot) {
    if (type)
      *type = (*slot)->type;
    return OK;
  }
  if (!type || !circuit)
    return E_BADPARM;
  const char* interned = CKTinternName(circuit, name ? name : "");
  auto search = [&](int t) -> DEVmodel* {
    for (DEVmodel* m = circuit->modelLists[t]; m; m = m->next)
      if (m->type == t && m->name && sp_EqualNoCase(m->name, interned))
        return m;
    return nullptr;
  };
  DEVmodel* found = nullptr;
  if (*type >= 0 && *type < circuit->numDeviceTypes) {
    found = search(*type);
  } else if (*type == -1) {
    // Types are tried in ascending order and the first match wins. With no match *type stays -1.
    for (int t = 0; t < circuit->numDeviceTypes && !found; ++t)
      if ((found = search(t)))
        *type = t;
  } else {
    return E_BADPARM;
  }
  if (!found)
    return E_NOMOD;
  // A protected model is reported exactly like a missing one. The search does not go on to a later
  // model of the same name, and *type becomes -1 even if the caller gave a specific type.
  if (hideProtected && found->ext && found->ext->isProtected) {
    *slot = nullptr;
    *type = -1;
    return E_NOMOD;
  }
  *slot = found;
  return OK;
}

int CKTfindModelsByBaseName(Circuit* circuit, std::vector<DEVmodel*>* out, const YString& baseName,
                            bool skipProtected) {
  // Skipped protected models do not count as found, so a type whose variants are all protected is
  // passed over and the next type is searched. Matches are added behind whatever `out` already
  // holds.
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    bool any = false;
    for (DEVmodel* m = circuit->modelLists[type]; m; m = m->next) {
      if (!m->ext || !m->ext->familyName || !baseName.equalsNoCase(m->ext->familyName))
        continue;
      if (skipProtected && m->ext->isProtected)
        continue;
      out->push_back(m);
      any = true;
    }
    if (any)
      return OK;
  }
  return E_NOMOD;
}

int CKTgetInstanceNodes(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                        std::vector<int>* out) {
  const int count = CKTinstanceTerminalCount(circuit, database, instance, -1);
  SPICEdev* device = database->device(instance->model->type);
  // The old contents of `out` are replaced, and entry i belongs to terminal i.
  out->resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    int node = 0;
    if (device->DEVgetTerminalNode)
      device->DEVgetTerminalNode(circuit, instance, i, &node);
    else
      node = CKTinstanceNodeNumbers(instance)[i];
    (*out)[i] = node;
  }
  return OK;
}

int CKTgetInstanceNodeNames(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                            std::vector<YString>* out) {
  std::vector<int> numbers;
  CKTgetInstanceNodes(circuit, database, instance, &numbers);
  // Names are appended, and a number without a node is left out, so positions in `out` need not
  // match terminal numbers.
  for (int number : numbers) {
    CKTnode* node = nullptr;
    if (CKTfindNodeByNumber(circuit, &node, number) == OK)
      out->emplace_back(node->name);
  }
  return OK;
}

int devif_GetModels(Circuit* circuit, int type, DEVmodel** first) {
  if (type < 0 || type >= circuit->numDeviceTypes) {
    *first = nullptr;
    return E_NOMOD;
  }
  *first = circuit->modelLists[type];
  return OK;
}
