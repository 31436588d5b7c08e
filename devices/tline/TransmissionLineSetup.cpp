// The lossless line's records and passes: creation and release with its
// delay history, parameter set, setup with the two internal nodes, state
// assignment, binding, temperature, history reset and acceptance.
#include <cmath>
#include <new>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/GenericParams.h"
#include "devices/support/InstanceBinding.h"
#include "devices/tline/TransmissionLine.h"

namespace {

// Creates line instances, prepares them for analysis and passes accepted time points on to their
// delay histories. Setup makes the two internal nodes, binding turns node numbers into matrix
// cells and right-hand side rows, and the temperature pass derives the delay and impedance that
// the load divides by or looks back with. The history belongs to the instance: the first load that
// asks for a delayed value makes it, a reset empties it and release deletes it.
constexpr double kDefaultImpedance = 50.0;

template <class Each> void forEachInstance(DEVmodel* models, Each each) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next)
      each(instance);
}

} // namespace

int TL_newInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size) {
  DEVinstance* instance = DEVinstance::create(circuit, model, name, sizeof(TLinstance));
  if (!instance)
    return E_NOMEM;
  // Null means no history yet: the first request tests for it, and release may delete it even if
  // no load ever ran.
  tlInstance(instance).history = nullptr;
  *out = instance;
  *size = static_cast<int>(sizeof(TLinstance));
  return OK;
}

void TL_freeInstance(Circuit*, DEVinstance* instance) {
  // Deleted first, because the pointer lives in the record that the next call destroys.
  delete tlInstance(instance).history;
  DEVinstance::destroy(instance);
}

int TL_param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  return genericInstanceParam<TLinstance>(circuit, id, value, instance, select);
}

int TL_setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    devif_DefaultModelFields(circuit, m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      TLinstance& t = tlInstance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      // A node number of 0 means not made yet, so a repeated setup keeps the existing nodes.
      if (t.delayed1Node == 0)
        devif_MakeInternalNode(circuit, instance->name, "delayed1", "", 1, &t.delayed1Node, instance);
      if (t.delayed2Node == 0)
        devif_MakeInternalNode(circuit, instance->name, "delayed2", "", 1, &t.delayed2Node, instance);
    }
  }
  return OK;
}

int TL_assignStates(Circuit*, DEVinstance* instance, int* nextState) {
  // The load finds its slots from this index in every state vector, so the counter must advance by
  // the full count before the next instance takes its share.
  instance->firstState = *nextState;
  *nextState += tlStateCount;
  return OK;
}

int TL_bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  TLinstance& t = tlInstance(instance);
  t.quadBound = 0; // a new matrix: the binary128 cells are looked up again
  const int p1 = t.p1, n1 = t.n1, p2 = t.p2, n2 = t.n2, d1 = t.delayed1Node, d2 = t.delayed2Node;
  // The same order as TransmissionLineCell and the binary128 list in the load; a change to one has
  // to be made in all three.
  const int cells[tlCellCount][2] = {{d1, d2}, {d1, p1}, {d1, n1}, {d2, d1}, {d2, p2}, {d2, n2}, {d1, d1},
                                     {d2, d2}, {n1, p1}, {p1, p1}, {n1, n1}, {p1, n1}, {n1, d2}, {p1, d2},
                                     {n2, p2}, {p2, p2}, {n2, n2}, {p2, n2}, {n2, d1}, {p2, d1}};
  for (int k = 0; k < tlCellCount; ++k)
    t.cell[k] = bindInstanceCell(circuit, instance, cells[k][0], cells[k][1], pass);
  const int nodes[6] = {p1, n1, p2, n2, d1, d2};
  for (int k = 0; k < 6; ++k)
    t.rhsRow[k] = devif_GetRhsIndexMP(circuit, instance->loadPartition, nodes[k], pass);
  return OK;
}

// A negative delay would ask for values from the future: the analysis stops.
int TL_temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      TLinstance& t = tlInstance(instance);
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      // Defaults are filled in before the delay and impedance are derived, so td holds its default
      // below if it was not set.
      devif_DefaultInstanceFields(circuit, instance);
      // A given td wins. Otherwise a positive given f sets the delay as nl / f: 0.25 wavelengths
      // at 1e9 Hz make 0.25 ns. A zero or negative f falls back to td.
      t.tdEff = !t.given[tlGivenTd] && t.given[tlGivenF] && t.f > 0 ? t.nl / t.f : t.td;
      // The load divides by this value, so anything not above zero, NaN included, becomes 50.
      t.z0Eff = t.z0 > 0 ? t.z0 : kDefaultImpedance;
      // Written as a negation so that NaN is refused too; a delay of 0 passes.
      if (!(t.tdEff >= 0)) {
        devif_Error(circuit, "Instance '%s': the delay must not be negative", instance->name);
        // The loop goes on, so every bad instance gets its message before the pass fails.
        clean = false;
      }
    }
  }
  return clean ? OK : ER_GENERAL;
}

int TL_resetHistory(Circuit*, DEVmodel* models, bool) {
  forEachInstance(models, [](DEVinstance* instance) { delayHistoryReset(tlInstance(instance).history); });
  return OK;
}

int TL_accept(Circuit* circuit, DEVmodel* models, bool, DEVmodel**) {
  forEachInstance(models, [circuit](DEVinstance* instance) {
    // The instance name becomes the owner of the line's break queue. A line that has no history
    // yet is skipped inside the call.
    delayHistoryAccept(tlInstance(instance).history, circuit, instance->name);
  });
  return OK;
}

int TL_renumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  TLinstance& t = tlInstance(instance);
  // Only the node numbers change here; cells and right-hand side rows stay as bound until
  // TL_bindMatrix runs again.
  for (std::int32_t* node : {&t.p1, &t.n1, &t.p2, &t.n2, &t.delayed1Node, &t.delayed2Node})
    *node = map[*node];
  return OK;
}
