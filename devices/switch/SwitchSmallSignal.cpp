// The switch's operations on the results of its last load: readbacks, the AC
// load, the thermal noise of its conductance, the convergence test and the
// probes of its four terminal currents.
#include <algorithm>
#include <cmath>
#include <complex>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/support/ConvergenceTestLoop.h"
#include "devices/support/GenericParams.h"
#include "devices/support/SolvedNodeValues.h"
#include "devices/switch/Switch.h"
#include "platform/support/YVector.h"

namespace {

constexpr double kFourBoltzmann = 5.5224904e-23; // 4k, J/K

std::complex<double> acVoltage(const Circuit* circuit, int p, int n) {
  return acNodeValue(circuit, p) - acNodeValue(circuit, n);
}

// Element 0 is the real part and element 1 the imaginary part; SWITCHask reads the pairs in that
// layout.
void store(double* pair, std::complex<double> value) {
  pair[0] = value.real();
  pair[1] = value.imag();
}

// Fills the four cached currents once after each load or AC load.
void refreshCurrents(const Circuit* circuit, SwitchInstance& s, bool acPoint) {
  if (acPoint) {
    // SWITCHacLoad clears this flag, so several terminal currents asked at one frequency point
    // share a single evaluation.
    if (s.acCurrentsValid)
      return;
    const std::complex<double> vc = acVoltage(circuit, s.ctrlPosNode, s.ctrlNegNode);
    // The small-signal current is the linearised switch: conductance times the voltage across it
    // plus transconductance times the control voltage. What enters at P leaves at N, so the N
    // current is the same value negated, and likewise for CP and CN.
    const std::complex<double> ip = s.conductance * acVoltage(circuit, s.posNode, s.negNode) + s.transconductance * vc;
    const std::complex<double> icp = s.controlConductance * vc;
    store(s.currentP, ip);
    store(s.currentN, -ip);
    store(s.currentCP, icp);
    store(s.currentCN, -icp);
    s.acCurrentsValid = 1;
    return;
  }
  if (s.currentsValid)
    return;
  // The plain currents of the last load convert to complex values with a zero imaginary part.
  store(s.currentP, s.current);
  store(s.currentN, -s.current);
  store(s.currentCP, s.controlCurrent);
  store(s.currentCN, -s.controlCurrent);
  s.currentsValid = 1;
}

// The default stands for CN. SWITCHask calls this for the four current ids and no others, so
// another id does not end up there.
const double* cachedCurrent(const SwitchInstance& s, int id) {
  switch (id) {
  case kSwitchCurrentP:
    return s.currentP;
  case kSwitchCurrentN:
    return s.currentN;
  case kSwitchCurrentCP:
    return s.currentCP;
  default:
    return s.currentCN;
  }
}

// True when the instance's current has not converged; keeps the largest
// current magnitude seen in the instance's state.
bool unconverged(Circuit* circuit, DEVinstance* instance, ConvTestReport* report) {
  const SwitchInstance& s = switchInstance(instance);
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const Real80* rhs = circuit->rhs;
  const Real80* x = circuit->solution;
  // With incremental iteration rhs already holds the change of the solution; otherwise it holds
  // the new solution and the old one must be subtracted. The differences are formed in Real80 and
  // narrowed afterwards, so a small change on a large node voltage keeps its digits.
  const auto change = [&](int p, int n) {
    return static_cast<double>(incremental ? rhs[p] - rhs[n] : (rhs[p] - x[p]) - (rhs[n] - x[n]));
  };
  // The change of the current is predicted from the last load's linearisation, without evaluating
  // the switch again.
  const double dI = s.conductance * change(s.posNode, s.negNode) +
                    s.transconductance * change(s.ctrlPosNode, s.ctrlNegNode);
  // The larger magnitude before and after the step is used, so the tolerance does not shrink when
  // the current is heading for zero.
  const double largest = std::max(std::fabs(s.current + dI), std::fabs(s.current));
  const int slot = instance->firstState + swStateLargestCurrent;
  const double previous = circuit->states[1][slot];
  // The running maximum is read from the state vector with index 1 and written to the one with
  // index 0, so repeated tests at one point start from the same previous value.
  circuit->states[0][slot] = std::max(previous, largest);
  // For example, with current 1e-3, dI 2e-6, reltol 1e-3, abstol 1e-12 and pointTol 0, largest is
  // 1.002e-3 and the tolerance about 1.002e-6, so the test fails. A nonzero pointTol loosens it in
  // proportion to the largest current seen earlier.
  const double tolerance = (largest + *circuit->pointTol * previous) * *circuit->reltol + *circuit->abstol;
  const bool failed = tolerance < std::fabs(dI);
  // The report may be null, so it is tested before its members. The detail entry holds trace
  // index, current, predicted change and tolerance, in that order.
  if (report && report->traceEnabled && report->traceList) {
    const double entry[4] = {static_cast<double>(report->traceIndex), s.current, dI, tolerance};
    devif_ReportConvDetail(circuit, instance->ext, report->traceList, entry, 0);
  }
  return failed;
}

} // namespace

int SWITCHask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  SwitchInstance& s = switchInstance(instance);
  switch (id) {
  case kSwitchCurrentP:
  case kSwitchCurrentN:
  case kSwitchCurrentCP:
  case kSwitchCurrentCN: {
    const bool acPoint = circuit->sweepAnalysisType == AnalysisAC;
    refreshCurrents(circuit, s, acPoint);
    const double* current = cachedCurrent(s, id);
    // The cached currents are those of a single device; the multiplier is applied on reading, so
    // the cache does not depend on it.
    const double M = instance->multiplier;
    if (acPoint)
      value->setComplex(M * current[0], M * current[1]);
    else
      value->setReal(M * current[0]);
    return OK;
  }
  case kSwitchParamPower: {
    const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
    // Power is the sum of the control path and the switched path, taken from the last load's
    // currents. The multiplier is left out, so the value is for one of the parallel devices,
    // unlike the terminal currents above.
    value->setReal(s.controlCurrent * (v(s.ctrlPosNode) - v(s.ctrlNegNode)) +
                   s.current * (v(s.posNode) - v(s.negNode)));
    return OK;
  }
  default:
    return genericInstanceAsk<SwitchInstance>(circuit, id, value, instance);
  }
}

int SWITCHacLoad(DEVmodel* models, Circuit*) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      SwitchInstance& s = switchInstance(instance);
      // New AC stamps mean a new AC solution, so the currents derived from the previous one must
      // be recomputed on the next request.
      s.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      const Real80 g = M * s.conductance, t = M * s.transconductance;
      // The stamps go into element 0 of each cell and do not depend on frequency. Each column gets
      // equal and opposite entries in the P and N rows, so the current entering at one terminal
      // leaves at the other.
      Real80* const* e = s.cells;
      e[swNN][0] += g;
      e[swPN][0] -= g;
      e[swNP][0] -= g;
      e[swPP][0] += g;
      e[swNCn][0] += t;
      e[swPCn][0] -= t;
      e[swNCp][0] -= t;
      e[swPCp][0] += t;
      // SWITCHbindMatrix binds the four control cells together or leaves them all null, so testing
      // one of them covers all four.
      if (e[swCnCn]) {
        const Real80 c = M * s.controlConductance;
        e[swCnCn][0] += c;
        e[swCpCn][0] -= c;
        e[swCnCp][0] -= c;
        e[swCpCp][0] += c;
      }
    }
  return OK;
}

int SWITCHnoise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const SwitchInstance& s = switchInstance(instance);
      // Thermal noise 4kTG of the switched path, placed between P and N. The multiplier scales the
      // density because the noise powers of parallel devices add; the control conductance
      // contributes nothing here.
      const double density =
          devif_NoiseSource(circuit, NoiseFrequencyShaped, s.posNode, s.negNode,
                            circuit->temperature * kFourBoltzmann * s.conductance * instance->multiplier, 0, instance);
      // A negative word turns into a huge index by this cast. The test of word below comes before
      // any use of first, and two free elements are required because two are written.
      const std::size_t first = static_cast<std::size_t>(instance->word);
      if (values && instance->word >= 0 && first + 2 <= values->size()) {
        (*values)[first] = std::sqrt(density);
        (*values)[first + 1] = std::sqrt(density);
      }
      // The sum is added to what the caller passed in, so the caller has to set the starting
      // value.
      if (total)
        *total += density;
    }
  return OK;
}

int SWITCHconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  // The second callback also updates the instance's largest-current slot, so an instance it is not
  // called for keeps that slot unchanged.
  return testInstanceConvergence(
      models, circuit, report, [](DEVinstance* instance) { return switchInstance(instance).off != 0; },
      [&](DEVinstance* instance) { return unconverged(circuit, instance, report); });
}

int SWITCHinternalNodeNames(Circuit* circuit, DEVinstance*, YVector<const char*>* names) {
  names->clear();
  names->push_back(devif_InternString(circuit, "BSWITCH"));
  return OK;
}

// Remembers the output slot for SWITCHprobeWrite. Registering the same current again replaces the
// slot, and an id other than the four currents is refused without changing anything.
int SWITCHprobeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  SwitchInstance& s = switchInstance(instance);
  switch (probe) {
  case kSwitchCurrentP:
    s.probeIndexP = outputIndex;
    return OK;
  case kSwitchCurrentN:
    s.probeIndexN = outputIndex;
    return OK;
  case kSwitchCurrentCP:
    s.probeIndexCP = outputIndex;
    return OK;
  case kSwitchCurrentCN:
    s.probeIndexCN = outputIndex;
    return OK;
  default:
    return E_BADPARM;
  }
}

void SWITCHprobeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const SwitchInstance& s = switchInstance(instance);
      const double M = instance->multiplier;
      // Built from the last load's currents rather than from the cache of SWITCHask, so no refresh
      // is needed first. The multiplier is applied, which makes the values agree with the real
      // currents that SWITCHask returns.
      const std::pair<int, double> probes[] = {{s.probeIndexP, M * s.current},
                                               {s.probeIndexN, -M * s.current},
                                               {s.probeIndexCP, M * s.controlCurrent},
                                               {s.probeIndexCN, -M * s.controlCurrent}};
      // A slot of zero or less counts as not registered and is skipped, so valid output slots
      // start at 1.
      for (const auto& [slot, value] : probes)
        if (slot > 0)
          output->writeValue(0.0, value, slot);
    }
}
