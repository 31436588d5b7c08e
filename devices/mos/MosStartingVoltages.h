// The terminal voltages a MOSFET load evaluates at when it neither starts a
// run nor fixes an "off" device, shared by the MOS levels: predicted from the
// two accepted points before this step (in the first transient iterate and
// after a prediction), else the iterate's own, then limited. A limited step
// counts as not converged and is reported.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/device/DEVinstance.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/MosLimiting.h"

// Where an instance keeps its three voltages in the state vectors, and the
// values the limiting rules use (von n-channel oriented).
struct MosVoltageSlots {
  int vds, vgs, vbs;
};
struct MosLimitInputs {
  double von, vt, vcritSource, vcritDrain, typeSign;
};
template <class T> struct MosTerminalVoltages {
  T vds, vgs, vbs;
};

// R is the precision the prediction is worked in. Returns the voltages of
// this load; `adjusted` is cleared when they are the iterate's. Inlined into
// the loads: called, it took and returned its voltages through memory.
template <class R, class T>
[[gnu::always_inline]] inline MosTerminalVoltages<T>
mosStartingVoltages(Circuit* circuit, DEVinstance* instance, int base, MosVoltageSlots slots,
                    MosTerminalVoltages<T> iterate, const MosLimitInputs& inputs, bool& adjusted) {
  const double* state0 = circuit->states[0];
  const double* state1 = circuit->states[1];
  const double* state2 = circuit->states[2];
  const bool predicted = (circuit->mode & (initTransient | initPredict)) != 0;
  const double* old = predicted ? state1 : state0;
  MosLimitRequest<T> request; // every field is written below
  if (predicted) {
    const double previous = circuit->previousSteps[1];
    const R ratio = previous != 0 ? static_cast<R>(circuit->timeStep) / static_cast<R>(previous) : R(1);
    const auto extrapolate = [&](int k) {
      return static_cast<T>((1 + ratio) * static_cast<R>(state1[base + k]) - ratio * static_cast<R>(state2[base + k]));
    };
    request.vds = extrapolate(slots.vds);
    request.vgs = extrapolate(slots.vgs);
    request.vbs = extrapolate(slots.vbs);
  } else {
    request.vds = iterate.vds;
    request.vgs = iterate.vgs;
    request.vbs = iterate.vbs;
    adjusted = false;
  }
  request.vdsOld = static_cast<T>(old[base + slots.vds]);
  request.vgsOld = static_cast<T>(old[base + slots.vgs]);
  request.vbsOld = static_cast<T>(old[base + slots.vbs]);
  request.von = inputs.von;
  request.vt = inputs.vt;
  request.vcritSource = inputs.vcritSource;
  request.vcritDrain = inputs.vcritDrain;
  request.typeSign = inputs.typeSign;
  const MosLimitedVoltages<T> limits = MOSlimitVoltages(request);
  if (limits.limited) {
    circuit->nonConvergedCount += 1;
    if (circuit->reportConvergenceFailures)
      devif_ReportConvFail(circuit, instance->ext, nullptr, 1);
  }
  adjusted = adjusted || limits.adjusted;
  return {limits.vds, limits.vgs, limits.vbs};
}
