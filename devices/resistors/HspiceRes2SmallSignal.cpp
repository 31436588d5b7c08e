// The level-2 resistor's operations on the values of its last load: the AC
// load, thermal and flicker noise, and the readbacks.
#include <algorithm>
#include <cmath>
#include <complex>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/resistors/HspiceRes2.h"
#include "devices/resistors/LevelTwoResistorFields.h"
#include "devices/resistors/ResistanceExpression.h"
#include "devices/support/GenericParams.h"
#include "devices/support/SolvedNodeValues.h"

namespace {

// Reuses the conductances, currents and capacitances stored by the load to stamp the AC matrix,
// compute noise and answer queries. The load must therefore have run at the operating point first.
// HR2acLoad also marks the stored AC currents as out of date, and the first current query after it
// works them out from the new solution. The stored values are for one copy of the instance; the
// multiplier M is applied when stamping, summing noise or answering.
constexpr double kFourBoltzmann = 5.5224904e-23; // 4k, J/K
// Keeps the base of the power above 0, so that a negative "af" cannot give infinity at zero
// current.
constexpr double kFlickerFloor = 1e-38;          // A
// The descriptor's noise count and name table have to match this number.
constexpr int kNoiseOutputs = 3;                 // flicker, thermal and their sum

void store(double* pair, std::complex<double> value) {
  pair[0] = value.real();
  pair[1] = value.imag();
}

// The terminal current times M: in AC the small-signal current, otherwise the
// DC current with the capacitor's, so that the AC conductance a small-signal
// set-up stamped does not count in an operating-point listing.
int askCurrent(const Circuit* circuit, DEVinstance* instance, bool intoP, IFparamValue* value) {
  HspiceRes2instance& r = hr2Instance(instance);
  const double M = instance->multiplier;
  if (circuit->sweepAnalysisType == AnalysisAC) {
    // Both ends are worked out together and kept until the next AC load, so asking for P and then
    // N computes them once.
    if (!r.acCurrentsValid) {
      const std::complex<double> vp = acNodeValue(circuit, r.posNode), vn = acNodeValue(circuit, r.negNode),
                                 vb = acNodeValue(circuit, r.bulkNode);
      const std::complex<double> ir = r.stampConductance * (vp - vn);
      const std::complex<double> jw(0, circuit->omega);
      // The capacitor at each end carries its own current to bulk, so the two terminal currents
      // are not exact opposites.
      store(r.currentP, ir + jw * r.capP * (vp - vb));
      store(r.currentN, -ir + jw * r.capN * (vn - vb));
      r.acCurrentsValid = 1;
    }
    std::complex<double> current(intoP ? r.currentP[0] : r.currentN[0], intoP ? r.currentP[1] : r.currentN[1]);
    // In this mode the stamped conductance is 0 and the resistive current comes from the
    // expression. It is added to the answer on each query, not to the stored pair, and uses the
    // same factor as HR2acLoad.
    if (r.acMode == 2 && r.dcExpression) {
      std::complex<double> expression;
      r.dcExpression->acValue(const_cast<Circuit*>(circuit), &expression, 1 / r.acResistance);
      current += intoP ? expression : -expression;
    }
    value->setComplex(M * current.real(), M * current.imag());
    return OK;
  }
  if (!r.currentsValid) {
    // The real sum converts to a complex number with a zero imaginary part.
    store(r.currentP, r.dcCurrent + r.capCurrentP);
    store(r.currentN, r.capCurrentN - r.dcCurrent);
    r.currentsValid = 1;
  }
  value->setReal(M * (intoP ? r.currentP[0] : r.currentN[0]));
  return OK;
}

} // namespace

int HR2acLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      HspiceRes2instance& r = hr2Instance(instance);
      // Each frequency gives a new solution, so currents from the previous one must not be reused.
      r.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      const Real80 g = M * r.stampConductance;
      Real80* const* e = r.cells;
      // Index 0 of a cell is its real part; the conductance contributes nothing to the imaginary
      // one.
      e[hrPN][0] -= g;
      e[hrNP][0] -= g;
      e[hrPP][0] += g;
      e[hrNN][0] += g;
      stampBulkCapacitanceAc(e, omega, r.capP, r.capN, M);
      if (r.acMode == 2 && r.dcExpression)
        r.dcExpression->acLoad(circuit, instance, 1 / r.acResistance);
    }
  return OK;
}

int HR2noise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const HspiceRes2model& model = hr2Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const HspiceRes2instance& r = hr2Instance(instance);
      const double M = instance->multiplier;
      double x = 0;
      // Zero or negative dimensions would upset the powers below, and the source is shaped by
      // frequency, so without these conditions flicker noise stays 0. The current is split over m
      // parts and the results added: for 2 mA, m = 2 and af = 2 the current term is (1e-3)^2 * 2 =
      // 2e-6, not 4e-6.
      if (r.effLength > 0 && r.effWidth > 0 && circuit->omega > 0)
        x = model.kf * std::pow(std::max(std::fabs(r.current) / r.m, kFlickerFloor), model.af) * r.m /
            (std::pow(r.effLength, model.lf) * std::pow(r.effWidth, model.wf));
      const double flicker =
          devif_NoiseSource(circuit, NoiseFrequencyShaped, r.posNode, r.negNode, M * x, -model.ef, instance);
      // The exponent 0 makes this source independent of frequency. The density is 4kTG: 0.001 S at
      // 300 K with noise = 1 gives about 1.66e-23 A2/Hz.
      const double thermal =
          devif_NoiseSource(circuit, NoiseFrequencyShaped, r.posNode, r.negNode,
                            M * model.noise * kFourBoltzmann * r.noiseConductance * r.temperature, 0, instance);
      const std::size_t first = static_cast<std::size_t>(instance->word);
      // The instance's word is the index of its first output; a negative one means no outputs, and
      // all three must fit. The outputs are square roots while the total adds powers: 9 and 16
      // give 3, 4 and 5.
      if (values && instance->word >= 0 && first + kNoiseOutputs <= values->size()) {
        (*values)[first] = std::sqrt(flicker);
        (*values)[first + 1] = std::sqrt(thermal);
        (*values)[first + 2] = std::sqrt(flicker + thermal);
      }
      if (total)
        *total += flicker + thermal;
    }
  }
  return OK;
}

int HR2ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const HspiceRes2instance& r = hr2Instance(instance);
  const double cratio = hr2Model(instance->model).cratio;
  switch (id) {
  case kHr2CurrentP:
  case kHr2CurrentN:
    return askCurrent(circuit, instance, id == kHr2CurrentP, value);
  case kHr2Off:
    value->setInteger(r.off);
    return OK;
  case kHr2Power: // the resistor's DC power, all M copies
    value->setReal(instance->multiplier * r.dcCurrent *
                   (solvedNodeValue(circuit, r.posNode) - solvedNodeValue(circuit, r.negNode)));
    return OK;
  case kHr2Multiplier:
    value->setReal(instance->multiplier);
    return OK;
  // Copies the whole value, so a parameter given as an expression reads back as its text.
  case kHr2Ac:
    *value = r.acParam;
    return OK;
  case kHr2R:
    *value = r.rParam;
    return OK;
  case kHr2Value:
    *value = r.valueParam;
    return OK;
  default:
    // The computed values are tried first. What remains is read as a record field if its id is
    // below PARAM_ID_DEVICE; other ids are unknown and give E_BADPARM.
    if (askLevelTwoValues<HspiceRes2instance>(instance, cratio, id, {kHr2Cap2, kHr2Cap1, kHr2ResAc, kHr2Res}, value))
      return OK;
    return id < PARAM_ID_DEVICE ? devif_GetInstanceField(circuit, id, value, instance) : E_BADPARM;
  }
}
