// The diode's operations on the results of its last load: the AC load, the
// noise sources, the convergence test with its item name, and the probes.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/diode/Diode.h"
#include "devices/diode/JunctionDiodeOperations.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/support/ConvergenceTestLoop.h"
#include "devices/support/TerminalCurrents.h"
#include "platform/support/YVector.h"

namespace {

// The stamp addresses cells by bare position, so a reordered enumeration would put conductances
// into the wrong cells without any other error.
static_assert(dioPosInner == 0 && dioInnerPos == 1 && dioPosPos == 2 && dioNegNeg == 3 && dioInnerNeg == 4 &&
                  dioNegInner == 5 && dioInnerInner == 6,
              "the entry order the shared junction-diode stamp expects");

// The test reads the record up to the junction current (the header's list
// link and state index, the node numbers and the "off" flag lie before it).
constexpr std::uintptr_t kConvTestBytes = offsetof(DIODE1_instance, iD) + sizeof(double);
// Ties the byte count to the record's layout: moving gD, off or innerNode behind iD stops the
// build instead of leaving the field outside the range.
static_assert(kConvTestBytes <= 128 && offsetof(DIODE1_instance, gD) < kConvTestBytes &&
              offsetof(DIODE1_instance, off) < kConvTestBytes && offsetof(DIODE1_instance, innerNode) < kConvTestBytes);

// Hands over the junction's own nodes, P' and N, with its current and conductance. The series
// resistance is linear and takes no part.
bool junctionUnconverged(const JunctionConvergenceInputs& in, DEVinstance* instance, ConvTestReport* report) {
  const DIODE1_instance& d = diodeInstance(instance);
  return junctionDiodeUnconverged(in, instance, report,
                                  {d.innerNode, d.negNode, d.iD, d.gD, kDiodeStateLargestCurrent});
}

} // namespace

// Reuses the conductances and the capacitance of the last load, which must have run at the
// operating point.
int DIODE1acLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      DIODE1_instance& d = diodeInstance(instance);
      d.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      const Real80 series = M * d.gRSm;
      const Real80 g = M * d.gD;
      // The capacitance becomes a susceptance. With M = 2, omega = 1e9 and cD = 1e-12 it is 0.002.
      const Real80 b = M * omega * d.cD;
      Real80* const* e = d.elements;
      stampJunctionDiodeAdmittance(e, series, g, b);
    }
  return OK;
}

// The gRS and devTemp passed here come from the temperature pass, so that pass has to come first.
// The multiplicity goes separately, as mScale, and the initialiser's order must match the fields
// of the shared record.
int DIODE1noise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const DIODE1_model& model = diodeModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const DIODE1_instance& d = diodeInstance(instance);
      junctionDiodeNoise(circuit, instance,
                         {d.posNode, d.innerNode, d.negNode, d.iJ, model.kf, model.af, d.gRS, d.devTemp, d.mScale},
                         values, total);
    }
  }
  return OK;
}

// The inputs are fetched once and captured by reference, so all instances are judged against the
// same values.
int DIODE1convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  const JunctionConvergenceInputs in = junctionConvergenceInputs(circuit);
  return testInstanceConvergence(
      models, circuit, report, [](DEVinstance* instance) { return diodeInstance(instance).off != 0; },
      [&in, report](DEVinstance* instance) { return junctionUnconverged(in, instance, report); },
      kConvTestBytes);
}

// Clearing first leaves exactly one name, for the single internal node, whatever the list held.
int DIODE1internalNodeNames(Circuit* circuit, DEVinstance*, YVector<const char*>* names) {
  names->clear();
  names->push_back(devif_InternString(circuit, "BID"));
  return OK;
}

// The two ids passed are those of the IP and IN rows, so a probe and a readback mean the same pin.
int DIODE1probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  return registerTerminalProbe(diodeInstance(instance), probe, outputIndex, kDiodeCurrentP, kDiodeCurrentN);
}

// Conduction plus charge current, the sum that the IP and IN readbacks use for their real values.
void DIODE1probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  writeTerminalProbes<DIODE1_instance>(models, output, [](const DIODE1_instance& d) { return d.iqD + d.iD; });
}
