// The probe output of the batch, one template over the state precision.
#include "devices/batch/CapacitorProbeOutput.h"

#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/NarrowToDouble.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueBuffer.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/batch/CapacitorStateAccess.h"

namespace {

// The probe settings reach the capacitors' run-time records only here, so a
// change made while a run writes takes effect at the next written point. The
// conductances read theirs from the settings, here too.
void copyProbeSettings(CapacitorSetupData* data) {
  const std::size_t count = std::min(data->capacitors.size(), data->integratorProbes.size());
  for (std::size_t i = 0; i < count; ++i)
    data->integratorProbes[i] = data->capacitorProbe(static_cast<int>(i));
  data->probesChanged = false;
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

template <class State>
void writeCapacitorCurrents(Circuit* circuit, const CapacitorSetupData* data, ProbeValueBuffer& output) {
  using Value = typename ProbedCurrent<State>::Value;
  const double* state0 = circuit->states[0];
  const int blockSlots = 2 * kStateSlots<State>;
  const std::size_t count = std::min(data->integrators.size(), data->integratorProbes.size());
  for (std::size_t k = 0; k < count; ++k) {
    const BatchProbeSettings& probe = data->integratorProbes[k];
    const int offset = data->integrators[k].stateOffset;
    if (probe.probeIndex < 0 || !state0 || offset + blockSlots > circuit->numStates)
      continue;
    const Value i = ProbedCurrent<State>::of(state0, offset);
    output.writeValue(0.0, narrowToDouble(i * static_cast<Value>(probe.probeCoefficient)), probe.probeIndex);
    if (probe.probeIndex2 >= 0)
      output.writeValue(0.0, narrowToDouble(i * static_cast<Value>(probe.probeCoefficient2)), probe.probeIndex2);
  }
}

void writeConductanceCurrents(Circuit* circuit, const CapacitorSetupData* data, ProbeValueBuffer& output) {
  const Real80* solution = circuit->solution;
  // Only elements up to the last probed one have settings.
  const std::size_t count =
      std::min({data->resistors.size(), data->conductances.size(), data->conductanceProbes.size()});
  for (std::size_t j = 0; j < count; ++j) {
    const BatchProbeSettings& probe = data->conductanceProbes[j];
    if (probe.probeIndex < 0 || !solution)
      continue;
    const CapacitorElemDef& def = data->conductances[j];
    const ConductanceNodes r = conductanceNodes(def);
    const Real80 d = solution[r.ctrlPos] - solution[r.ctrlNeg];
    output.writeValue(0.0, narrowToDouble(d * static_cast<Real80>(probe.probeCoefficient * def.value)),
                      probe.probeIndex);
    if (probe.probeIndex2 >= 0)
      output.writeValue(0.0, narrowToDouble(d * static_cast<Real80>(probe.probeCoefficient2 * def.value)),
                        probe.probeIndex2);
  }
}

} // namespace

int CKTcapWriteProbes(Circuit* circuit, ProbeValueSink* output) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  if (data->probesChanged)
    copyProbeSettings(data);
  // The values go out in runs, one call each.
  ProbeValueBuffer run(output);
  switch (CKTcapPrecision(circuit)) {
  case 0:
    writeCapacitorCurrents<double>(circuit, data, run);
    break;
  case 1:
    writeCapacitorCurrents<Real80>(circuit, data, run);
    break;
  default:
    writeCapacitorCurrents<Quad>(circuit, data, run);
    break;
  }
  writeConductanceCurrents(circuit, data, run);
  run.flush();
  return OK;
}
