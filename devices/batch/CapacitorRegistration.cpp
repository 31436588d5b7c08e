// Registration and value updates of batched elements, and the controlled
// element adder through which current probes are built.
#include "devices/batch/CapacitorRegistration.h"

#include <cmath>

#include "kernel/CircuitLookups.h"
#include "kernel/SimErrorCode.h"
#include "devices/batch/CapacitorSetupData.h"

namespace {

// Shared by all three add functions; a kind other than CapElemCapacitor lands in the conductance
// list. The node numbers and the value are stored as given, without a check.
int appendDefinition(Circuit* circuit, std::int32_t kind, int ctrlPos, int ctrlNeg, int outPos, int outNeg,
                     double value, int* handle, const char* name) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  YVector<CapacitorElemDef>& list = kind == CapElemCapacitor ? data->capacitors : data->conductances;
  // The handle is made before the append, so the list's present size is the index the new element
  // will get: with three elements stored, the handle records index 3.
  const int h = data->addHandle(kind, static_cast<int>(list.size()));
  if (handle)
    *handle = h;
  CapacitorElemDef def;
  def.value = value;
  def.ctrlPos = ctrlPos;
  def.ctrlNeg = ctrlNeg;
  def.outPos = outPos;
  def.outNeg = outNeg;
  def.name = name;
  list.push_back(def);
  return OK;
}

// The definition a handle of the expected kind names, or null.
CapacitorElemDef* definitionOf(CapacitorSetupData* data, int h, std::int32_t kind) {
  const CapacitorHandle* record = data->handle(h);
  // The kind must match because both lists count from 0, so a capacitor's index could also fit a
  // conductance. The second test matters to CKTcapSetCoefficient, which passes the record's own
  // kind and so always meets the first.
  if (!record || record->kind != kind || (kind != CapElemCapacitor && kind != CapElemConductance))
    return nullptr;
  YVector<CapacitorElemDef>& list = kind == CapElemCapacitor ? data->capacitors : data->conductances;
  if (record->index < 0 || static_cast<std::size_t>(record->index) >= list.size())
    return nullptr;
  return &list[record->index];
}

// NaN on either side counts as a change.
bool differs(double a, double b) { return !(a == b); }

// The lookups' probe builder passes the output pair first.
int addControlledForProbe(Circuit* circuit, int outPos, int outNeg, int ctrlPos, int ctrlNeg, double coefficient,
                          int* handle, const char* name) {
  // The pairs swap places here, since CKTcapAddControlled takes the controlling pair first.
  return CKTcapAddControlled(circuit, ctrlPos, ctrlNeg, outPos, outNeg, coefficient, handle, name);
}

// Constructed during static initialization, which installs the adder without an explicit call.
const struct ControlledAdderRegistration {
  ControlledAdderRegistration() { setControlledElementAdder(addControlledForProbe); }
} controlledAdderRegistration;

} // namespace

int devif_AddCapacitor(Circuit* circuit, int node1, int node2, double capacitance, int* handle, const char* name) {
  return appendDefinition(circuit, CapElemCapacitor, node1, node2, node1, node2, capacitance, handle, name);
}

int devif_AddConductance(Circuit* circuit, int node1, int node2, double conductance, int* handle, const char* name) {
  return appendDefinition(circuit, CapElemConductance, node1, node2, node1, node2, conductance, handle, name);
}

// Stored under the conductance kind, so devif_SetConductance accepts the handle too.
int CKTcapAddControlled(Circuit* circuit, int ctrlPos, int ctrlNeg, int outPos, int outNeg, double value, int* handle,
                        const char* name) {
  return appendDefinition(circuit, CapElemConductance, ctrlPos, ctrlNeg, outPos, outNeg, value, handle, name);
}

int CKTcapSetCapacitance(Circuit* circuit, double value, int handle) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  CapacitorElemDef* def = definitionOf(data, handle, CapElemCapacitor);
  if (!def)
    return E_BADPARM;
  // The flag is only raised here, so setting an unchanged value leaves an earlier change pending.
  if (differs(def->value, value))
    data->valuesChanged = true;
  def->value = value;
  return OK;
}

int devif_SetConductance(Circuit* circuit, double value, int handle) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  CapacitorElemDef* def = definitionOf(data, handle, CapElemConductance);
  if (!def)
    return E_BADPARM;
  if (differs(def->value, value))
    data->valuesChanged = true;
  def->value = value;
  return OK;
}

// An element keeps its two latest outputs: adding 4, then 9, leaves 9 first and 4 second, and
// adding 12 then drops 4. An outputIndex of -1 removes both.
int CKTcapSetCoefficient(Circuit* circuit, int handle, int outputIndex, double coefficient) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  const CapacitorHandle* record = data->handle(handle);
  if (!record)
    return E_BADPARM;
  if (!definitionOf(data, handle, record->kind))
    return E_BADPARM;
  BatchProbeSettings& probe = data->ensureProbe(record->kind, record->index);
  if (outputIndex != -1) {
    // The first output must move to second place before it is overwritten below.
    probe.probeIndex2 = probe.probeIndex;
    probe.probeCoefficient2 = probe.probeCoefficient;
    probe.probeIndex = outputIndex;
    probe.probeCoefficient = static_cast<float>(coefficient);
  } else {
    // The coefficients can stay, as a negative probeIndex makes the probe output skip the element.
    probe.probeIndex = -1;
    probe.probeIndex2 = -1;
  }
  // Makes CKTcapWriteProbes copy the settings and place the probes again at its next call.
  data->probesChanged = true;
  return OK;
}
