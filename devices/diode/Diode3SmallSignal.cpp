// The geometric diode's operations on the results of its last load: the AC
// load, the noise sources, the convergence test and the probes.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/diode/Diode3.h"
#include "devices/diode/JunctionDiodeOperations.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/support/ConvergenceTestLoop.h"
#include "devices/support/TerminalCurrents.h"

namespace {

// Works on what the last load and temperature pass left in the instance, so both must precede
// these operations. The AC load and the noise sources walk each model's instances and pass the
// linearised values to shared junction-diode helpers, and the convergence test and probes do
// likewise with the currents. The AC load hands over its matrix entries as a bare array, which is
// why their order is fixed at compile time.
static_assert(d3PosInner == 0 && d3InnerPos == 1 && d3PosPos == 2 && d3NegNeg == 3 && d3InnerNeg == 4 &&
                  d3NegInner == 5 && d3InnerInner == 6,
              "the entry order the shared junction-diode stamp expects");

// Tests the junction alone, between the inner node and N, against the current and conductance of
// the last load.
bool junctionUnconverged(const JunctionConvergenceInputs& in, DEVinstance* instance, ConvTestReport* report) {
  const DIODE3_instance& d = diode3Instance(instance);
  return junctionDiodeUnconverged(in, instance, report,
                                  {d.innerNode, d.negNode, d.cds, d.gds, kDiode3StateLargestCurrent});
}

} // namespace

int DIODE3acLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      DIODE3_instance& d = diode3Instance(instance);
      d.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      const Real80 series = M * d.gspr;
      const Real80 g = M * d.gds;
      // Capacitance becomes a susceptance at this frequency: M 2, omega 1e6 and cv 1e-12 give
      // 2e-6. M scales all three stamped values alike.
      const Real80 b = M * omega * d.cv;
      Real80* const* e = d.elements;
      stampJunctionDiodeAdmittance(e, series, g, b);
    }
  return OK;
}

int DIODE3noise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const DIODE3_model& model = diode3Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const DIODE3_instance& d = diode3Instance(instance);
      // gsT is per unit area, so mult * aEff goes along with it. The temperature is the instance's
      // own, which may differ from the circuit's.
      junctionDiodeNoise(circuit, instance,
                         {d.posNode, d.innerNode, d.negNode, d.junction, model.kf, model.af, d.gsT, d.devTemp,
                          d.mult * d.aEff},
                         values, total);
    }
  }
  return OK;
}

int DIODE3convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  // Read once for the whole test; the lambda holds it by reference, which is valid because it is
  // used only during this call.
  const JunctionConvergenceInputs in = junctionConvergenceInputs(circuit);
  return testInstanceConvergence(
      models, circuit, report, [](DEVinstance* instance) { return diode3Instance(instance).off != 0; },
      [&in, report](DEVinstance* instance) { return junctionUnconverged(in, instance, report); });
}

int DIODE3probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  return registerTerminalProbe(diode3Instance(instance), probe, outputIndex, kDiode3CurrentP, kDiode3CurrentN);
}

void DIODE3probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  // The same sum as the large-signal current in askTerminalCurrent; change both together or a
  // probe and the "IP" readback will disagree.
  writeTerminalProbes<DIODE3_instance>(models, output, [](const DIODE3_instance& d) { return d.icap + d.cds; });
}
