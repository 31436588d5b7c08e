// The probe output of the batch, one template over the state precision.
#include "devices/batch/CapacitorProbeOutput.h"

#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/NarrowToDouble.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueBuffer.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/batch/CapacitorStateAccess.h"

namespace {

// The probe settings reach the capacitors' run-time records only here, so a
// change made while a run writes takes effect at the next written point. The
// conductances read theirs from the settings, here too. Either change
// places the probes in the output's row again.
void copyProbeSettings(CapacitorSetupData* data) {
  const std::size_t count = std::min(data->capacitors.size(), data->integratorProbes.size());
  for (std::size_t i = 0; i < count; ++i)
    data->integratorProbes[i] = data->capacitorProbe(static_cast<int>(i));
  data->probesChanged = false;
  data->probeRowLayout = 0;
}

std::size_t capacitorCount(const CapacitorSetupData* data) {
  return std::min(data->integrators.size(), data->integratorProbes.size());
}

// Only elements up to the last probed one have settings.
std::size_t conductanceCount(const CapacitorSetupData* data) {
  return std::min({data->resistors.size(), data->conductances.size(), data->conductanceProbes.size()});
}

BatchProbeRow placeProbe(ProbeValueSink& output, const BatchProbeSettings& probe) {
  BatchProbeRow row;
  ProbeRowPlace place;
  // An unprobed element writes nothing, whatever its second output.
  if (probe.probeIndex < 0)
    return row;
  if (output.rowPlace(probe.probeIndex, &place)) {
    row.slot = static_cast<std::int32_t>(place.slot);
    row.negate = place.negate;
  }
  if (probe.probeIndex2 >= 0 && output.rowPlace(probe.probeIndex2, &place)) {
    row.slot2 = static_cast<std::int32_t>(place.slot);
    row.negate2 = place.negate;
  }
  return row;
}

// Adds the placed values of element `element` to `values`; false when a
// probed value of it has no place.
bool listPlacedValues(const BatchProbeSettings& probe, const BatchProbeRow& place, std::size_t element,
                      YVector<BatchRowValue>& values) {
  if (probe.probeIndex < 0)
    return true;
  const auto index = static_cast<std::int32_t>(element);
  if (place.slot >= 0)
    values.push_back({index, place.slot, place.negate, probe.probeCoefficient});
  if (probe.probeIndex2 >= 0 && place.slot2 >= 0)
    values.push_back({index, place.slot2, place.negate2, probe.probeCoefficient2});
  return place.slot >= 0 && (probe.probeIndex2 < 0 || place.slot2 >= 0);
}

// Places every probed value in the output's new row layout; each is
// written at every point after.
void placeProbes(CapacitorSetupData* data, ProbeValueSink& output) {
  data->probeRowLayout = output.beginRowPlaces();
  data->placedStateOffset = -1;
  data->capacitorRowValues.clear();
  data->conductanceRowValues.clear();
  bool everyValuePlaced = true;
  data->integratorRows.resize(capacitorCount(data));
  for (std::size_t k = 0; k < data->integratorRows.size(); ++k) {
    data->integratorRows[k] = placeProbe(output, data->integratorProbes[k]);
    if (data->integratorRows[k].slot >= 0 || data->integratorRows[k].slot2 >= 0)
      data->placedStateOffset = std::max(data->placedStateOffset, data->integrators[k].stateOffset);
    everyValuePlaced &=
        listPlacedValues(data->integratorProbes[k], data->integratorRows[k], k, data->capacitorRowValues);
  }
  data->conductanceRows.resize(conductanceCount(data));
  for (std::size_t j = 0; j < data->conductanceRows.size(); ++j) {
    data->conductanceRows[j] = placeProbe(output, data->conductanceProbes[j]);
    everyValuePlaced &=
        listPlacedValues(data->conductanceProbes[j], data->conductanceRows[j], j, data->conductanceRowValues);
  }
  data->everyValuePlaced = everyValuePlaced;
}

// The output's row when every placed value can be written at this point
// into it, after placing the probes when the layout or the probes changed;
// null otherwise (every value then goes by index).
template <class State>
double* placedRow(Circuit* circuit, CapacitorSetupData* data, ProbeValueSink& output) {
  const std::uint64_t layout = output.rowLayout();
  if (layout == 0)
    return nullptr;
  if (layout != data->probeRowLayout || data->integratorRows.size() != capacitorCount(data) ||
      data->conductanceRows.size() != conductanceCount(data))
    placeProbes(data, output);
  const bool capacitorsWritten =
      data->placedStateOffset < 0 ||
      (circuit->states[0] && data->placedStateOffset + 2 * kStateSlots<State> <= circuit->numStates);
  const bool conductancesWritten = data->conductanceRows.size() == 0 || circuit->solution;
  return capacitorsWritten && conductancesWritten ? output.row() : nullptr;
}

// A value into its place in the row, or by index when it has none.
void put(ProbeValueBuffer& output, double* row, std::int32_t slot, std::uint32_t negate, double value, int index) {
  if (slot >= 0)
    row[slot] = rowValue(value, negate);
  else
    output.writeValue(0.0, value, index);
}

// The current in double and 80-bit precision; a binary128 current is taken to
// double first.
template <class State>
struct ProbedCurrent {
  using Value = State;
  static Value of(const double* state0, int offset) { return capacitorCurrent<State>(state0, offset); }
};
template <>
struct ProbedCurrent<Quad> {
  using Value = double;
  static Value of(const double* state0, int offset) {
    return static_cast<double>(capacitorCurrent<Quad>(state0, offset));
  }
};

// A probed value of a capacitor current, and of a conductance's current from
// the voltage across it; both ways of writing a row use these, so that they
// write the same bits.
template <class Value>
double capacitorProbeValue(Value current, float coefficient) {
  return narrowToDouble(current * static_cast<Value>(coefficient));
}
double conductanceProbeValue(Real80 voltage, float coefficient, double conductance) {
  return narrowToDouble(voltage * static_cast<Real80>(coefficient * conductance));
}

// With a row, the placed values go into it; the others by index. The
// records are read through local pointers: a value written by index may call
// the output, which a member read would have to be made again after.
template <class State>
void writeCapacitorCurrents(Circuit* circuit, const CapacitorSetupData* data, ProbeValueBuffer& output, double* row) {
  using Value = typename ProbedCurrent<State>::Value;
  const double* const state0 = circuit->states[0];
  if (!state0)
    return;
  const int lastOffset = circuit->numStates - 2 * kStateSlots<State>;
  const std::size_t count = capacitorCount(data);
  const BatchProbeSettings* const probes = data->integratorProbes.data();
  const CapacitorRunTimeIntegrator* const integrators = data->integrators.data();
  const BatchProbeRow* const places = row ? data->integratorRows.data() : nullptr;
  for (std::size_t k = 0; k < count; ++k) {
    const BatchProbeSettings probe = probes[k];
    const int offset = integrators[k].stateOffset;
    if (probe.probeIndex < 0 || offset > lastOffset)
      continue;
    const BatchProbeRow place = places ? places[k] : BatchProbeRow{};
    const Value i = ProbedCurrent<State>::of(state0, offset);
    put(output, row, place.slot, place.negate, capacitorProbeValue(i, probe.probeCoefficient), probe.probeIndex);
    if (probe.probeIndex2 >= 0)
      put(output, row, place.slot2, place.negate2, capacitorProbeValue(i, probe.probeCoefficient2), probe.probeIndex2);
  }
}

void writeConductanceCurrents(Circuit* circuit, const CapacitorSetupData* data, ProbeValueBuffer& output,
                              double* row) {
  const Real80* const solution = circuit->solution;
  if (!solution)
    return;
  const std::size_t count = conductanceCount(data);
  const BatchProbeSettings* const probes = data->conductanceProbes.data();
  const CapacitorElemDef* const conductances = data->conductances.data();
  const BatchProbeRow* const places = row ? data->conductanceRows.data() : nullptr;
  for (std::size_t j = 0; j < count; ++j) {
    const BatchProbeSettings probe = probes[j];
    if (probe.probeIndex < 0)
      continue;
    const BatchProbeRow place = places ? places[j] : BatchProbeRow{};
    const CapacitorElemDef& def = conductances[j];
    const ConductanceNodes r = conductanceNodes(def);
    const Real80 d = solution[r.ctrlPos] - solution[r.ctrlNeg];
    put(output, row, place.slot, place.negate, conductanceProbeValue(d, probe.probeCoefficient, def.value),
        probe.probeIndex);
    if (probe.probeIndex2 >= 0)
      put(output, row, place.slot2, place.negate2, conductanceProbeValue(d, probe.probeCoefficient2, def.value),
          probe.probeIndex2);
  }
}

// When every probed value has its place in the row, the lists of placed
// values are written straight into it: no element is looked at that writes
// nothing, and no value is tested for a place.
template <class State>
void writePlacedCapacitorCurrents(const Circuit* circuit, const CapacitorSetupData* data, double* row) {
  using Value = typename ProbedCurrent<State>::Value;
  const double* const state0 = circuit->states[0];
  const CapacitorRunTimeIntegrator* const integrators = data->integrators.data();
  for (const BatchRowValue& value : data->capacitorRowValues) {
    const Value i = ProbedCurrent<State>::of(state0, integrators[value.element].stateOffset);
    row[value.slot] = rowValue(capacitorProbeValue(i, value.coefficient), value.negate);
  }
}

void writePlacedConductanceCurrents(const Circuit* circuit, const CapacitorSetupData* data, double* row) {
  const Real80* const solution = circuit->solution;
  const CapacitorElemDef* const conductances = data->conductances.data();
  for (const BatchRowValue& value : data->conductanceRowValues) {
    const CapacitorElemDef& def = conductances[value.element];
    const ConductanceNodes r = conductanceNodes(def);
    const Real80 d = solution[r.ctrlPos] - solution[r.ctrlNeg];
    row[value.slot] = rowValue(conductanceProbeValue(d, value.coefficient, def.value), value.negate);
  }
}

template <class State>
void writeCurrents(Circuit* circuit, CapacitorSetupData* data, ProbeValueBuffer& output) {
  double* row = placedRow<State>(circuit, data, output);
  if (row && data->everyValuePlaced) {
    writePlacedCapacitorCurrents<State>(circuit, data, row);
    writePlacedConductanceCurrents(circuit, data, row);
  } else {
    writeCapacitorCurrents<State>(circuit, data, output, row);
    writeConductanceCurrents(circuit, data, output, row);
  }
  if (row)
    output.rowWritten();
}

} // namespace

int CKTcapWriteProbes(Circuit* circuit, ProbeValueSink* output) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  if (data->probesChanged)
    copyProbeSettings(data);
  // The values without a place in the output's row go out in runs, one call each.
  ProbeValueBuffer run(output);
  switch (CKTcapPrecision(circuit)) {
  case 0:
    writeCurrents<double>(circuit, data, run);
    break;
  case 1:
    writeCurrents<Real80>(circuit, data, run);
    break;
  default:
    writeCurrents<Quad>(circuit, data, run);
    break;
  }
  run.flush();
  return OK;
}
