// The version-8.0 level-2 resistor's load on the 80-bit cells with double
// states (the one load of every precision), its AC load, noise and
// readbacks. The instance multiplier is part of its resistance, so an
// expression's own stamps, which apply it again, are scaled without it.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/SimErrorCode.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/load/ModeWord.h"
#include "devices/resistors/BulkCapacitance.h"
#include "devices/resistors/HspiceRes.h"
#include "devices/resistors/LevelTwoResistorFields.h"
#include "devices/resistors/ResistanceExpression.h"
#include "devices/support/GenericParams.h"
#include "devices/support/SolvedNodeValues.h"

namespace {

// Stamps the resistor as a conductance or through its current expression, adds a capacitance from
// each end to the bulk node, and derives AC stamps, noise and current readbacks from what that
// load left in the instance record. HRinstLoad must therefore run first: it stores the current,
// the end capacitances and, in the small-signal set-up, the noise conductance. Terminal currents
// are computed on request and cached, and each of the two loads clears the validity flag of its
// own kind of analysis.
constexpr double kBoltzmann = 1.3806226e-23; // J/K
constexpr int kNoiseOutputs = 3;             // thermal, flicker and their sum

// The noise conductance once per operating point: 1 / (v Rac) of the AC
// expression's value v, or 1 / Rac.
void refreshNoiseConductance(Circuit* circuit, DEVinstance* instance) {
  HspiceResinstance& r = hrInstance(instance);
  if (r.noiseConductanceValid)
    return;
  if (!r.acExpression) {
    r.noiseConductance = 1 / r.acResistance;
    r.noiseConductanceValid = 1;
    return;
  }
  double v = 0;
  if (r.acExpression->evaluate(circuit, instance, 1.0, &v) != OK) {
    devif_Warning(circuit, "Cannot determine noise resistance of resistor '%s'", instance->name);
    return;
  }
  if (v != 0 && r.acResistance != 0) {
    // The AC resistance holds only the temperature, scale and multiplicity factor when there is an
    // expression. A value of 500 with a factor of 0.5, two devices in parallel, gives 1/500/0.5 =
    // 0.004 siemens.
    r.noiseConductance = 1 / v / r.acResistance;
    return;
  }
  r.noiseConductance = 0;
  r.noiseConductanceValid = 1;
}

void store(double* pair, std::complex<double> value) {
  pair[0] = value.real();
  pair[1] = value.imag();
}

int askCurrent(Circuit* circuit, DEVinstance* instance, bool intoP, IFparamValue* value) {
  HspiceResinstance& r = hrInstance(instance);
  if (circuit->sweepAnalysisType == AnalysisAC) {
    // Both terminal currents are worked out at the first request after an AC load, so asking for
    // the second costs nothing more. The result is complex here and real in the other analyses.
    if (!r.acCurrentsValid) {
      const std::complex<double> vp = acNodeValue(circuit, r.posNode), vn = acNodeValue(circuit, r.negNode),
                                 vb = acNodeValue(circuit, r.bulkNode);
      std::complex<double> ir;
      // This choice must mirror the one in HRacLoad, or the reported current would not belong to
      // the conductance that was stamped.
      if (r.acMode == 2 && r.dcExpression)
        r.dcExpression->acValue(circuit, &ir, 1 / r.acResistance);
      else
        ir = (r.acMode == 1 ? r.noiseConductance : 1 / r.acResistance) * (vp - vn);
      const std::complex<double> jw(0, circuit->omega);
      store(r.currentP, ir + jw * r.capP * (vp - vb));
      store(r.currentN, -ir + jw * r.capN * (vn - vb));
      r.acCurrentsValid = 1;
    }
    const double* current = intoP ? r.currentP : r.currentN;
    value->setComplex(current[0], current[1]);
    return OK;
  }
  if (!r.currentsValid) {
    store(r.currentP, r.capCurrentP + r.current);
    store(r.currentN, r.capCurrentN - r.current);
    r.currentsValid = 1;
  }
  value->setReal(intoP ? r.currentP[0] : r.currentN[0]);
  return OK;
}

} // namespace

int HRinstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  HspiceResinstance& r = hrInstance(instance);
  const HspiceResmodel& model = hrModel(instance->model);
  const std::uint32_t mode = circuit->mode;
  const Real80* x = circuit->solution;
  Real80* rhs = circuit->rhs;
  Real80* const* e = r.cells;

  r.currentsValid = 0;
  if (r.dcExpression) {
    double out = 0;
    // The resistance already contains the multiplier, and the expression's stamps apply it again,
    // so it is taken out of the scale. With a multiplier of 2 and all other factors 1, the
    // resistance is 0.5, the scale is 1/(0.5*2) = 1, and the current below is twice the
    // expression's value.
    r.dcExpression->evaluate(circuit, instance, 1 / (r.resistance * instance->multiplier), &out);
    r.current = out * instance->multiplier;
  } else {
    const Real80 g = 1 / static_cast<Real80>(r.resistance);
    *e[hrPN] -= g;
    *e[hrNP] -= g;
    *e[hrPP] += g;
    *e[hrNN] += g;
    r.current = static_cast<double>(g * (x[r.posNode] - x[r.negNode]));
  }
  if (mode & initSmallSignal)
    refreshNoiseConductance(circuit, instance);
  // Cleared before the early return, so that without a capacitance the readbacks and the AC load
  // do not see values from an earlier load.
  r.capP = r.capN = r.capCurrentP = r.capCurrentN = 0;
  if (r.capacitance == 0)
    return OK;

  const double vB = static_cast<double>(x[r.bulkNode]);
  const int w = instance->firstState;
  const BulkCapacitanceEnds<double> ends =
      loadBulkCapacitance<double>(circuit, w, r.capacitance, model.cratio, static_cast<double>(x[r.negNode]) - vB,
                                  static_cast<double>(x[r.posNode]) - vB);
  // What is taken from an end's right-hand side is added to the bulk's, so the capacitor currents
  // sum to zero over the three nodes.
  rhs[r.negRhs] -= ends.historyN;
  rhs[r.bulkRhs] += ends.historyN;
  rhs[r.posRhs] -= ends.historyP;
  rhs[r.bulkRhs] += ends.historyP;
  r.capP = ends.capP;
  r.capN = ends.capN;
  r.capCurrentP = ends.currentP;
  r.capCurrentN = ends.currentN;
  // With initial conditions in use, the states just computed also become those of the previous
  // time point, giving the first time step a history to start from.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::copy(circuit->states[0] + w, circuit->states[0] + w + kBulkStateSlots<double>, circuit->states[1] + w);
  *e[hrPB] -= r.capP;
  *e[hrBP] -= r.capP;
  *e[hrPP] += r.capP;
  *e[hrBB] += r.capP + r.capN;
  *e[hrNB] -= r.capN;
  *e[hrBN] -= r.capN;
  *e[hrNN] += r.capN;
  return OK;
}

int HRacLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      HspiceResinstance& r = hrInstance(instance);
      Real80* const* e = r.cells;
      r.acCurrentsValid = 0;
      if (r.acMode == 2 && r.dcExpression) {
        r.dcExpression->acLoad(circuit, instance, 1 / (r.acResistance * instance->multiplier));
      } else {
        // Either conductance already includes the multiplicity through acResistance, so unlike the
        // expression branch nothing is divided out. Element 0 of a cell is the real part; the
        // capacitance goes into element 1.
        const Real80 g = r.acMode == 1 ? Real80(r.noiseConductance) : 1 / Real80(r.acResistance);
        e[hrPN][0] -= g;
        e[hrNP][0] -= g;
        e[hrPP][0] += g;
        e[hrNN][0] += g;
      }
      if (r.capacitance != 0)
        stampBulkCapacitanceAc(e, omega, r.capP, r.capN, 1);
    }
  return OK;
}

int HRnoise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  const double f = circuit->omega / (2 * std::numbers::pi);
  for (DEVmodel* m = models; m; m = m->next) {
    const HspiceResmodel& model = hrModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      HspiceResinstance& r = hrInstance(instance);
      if (!r.noiseConductanceValid) {
        refreshNoiseConductance(circuit, instance);
        r.noiseConductanceValid = 1;
      }
      const double thermal = devif_NoiseSource(circuit, NoiseFrequencyShaped, r.posNode, r.negNode,
                                               r.temperature * kBoltzmann * model.noise * 4 * r.noiseConductance, 0,
                                               instance);
      double flicker = 0;
      // The flicker formula divides by powers of length and width, so a resistor without a usable
      // geometry contributes thermal noise only.
      if (r.effLength > 0 && r.effWidth > 0 && f > 0) {
        const double mtot = r.m * instance->multiplier;
        // The current is first split over the parallel devices and their noise is then summed.
        // With 2 mA, mtot 2 and af 2, each carries 1 mA, so the factor is 1e-6 * 2 = 2e-6, not the
        // 4e-6 of a single device with the full current.
        const double x = model.kf * std::pow(std::fabs(r.current) / mtot, model.af) /
                         std::pow(r.effLength, model.lf) / std::pow(r.effWidth, model.wf) * mtot;
        flicker = devif_NoiseSource(circuit, NoiseFrequencyShaped, r.posNode, r.negNode, x, -model.ef, instance);
      }
      const std::size_t first = static_cast<std::size_t>(instance->word);
      // Nothing is written unless all three outputs fit. They are square roots while the total
      // sums the squared densities: thermal 9 and flicker 16 are stored as 3, 4 and 5, and add 25
      // to the total.
      if (values && instance->word >= 0 && first + kNoiseOutputs <= values->size()) {
        (*values)[first] = std::sqrt(thermal);
        (*values)[first + 1] = std::sqrt(flicker);
        (*values)[first + 2] = std::sqrt(thermal + flicker);
      }
      if (total)
        *total += thermal + flicker;
    }
  }
  return OK;
}

int HRask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const HspiceResinstance& r = hrInstance(instance);
  const double cratio = hrModel(instance->model).cratio;
  switch (id) {
  case kHrCurrentP:
  case kHrCurrentN:
    return askCurrent(circuit, instance, id == kHrCurrentP, value);
  case kHrOff:
    value->setInteger(r.off);
    return OK;
  case kHrR:
    // This is the number as entered, before temperature, scale and multiplicity; the kHrRes
    // readback returns the resistance with these applied.
    value->setReal(r.rValue);
    return OK;
  default:
    // The braces fill LevelTwoReadbackIds by position and all four members are plain ints, so a
    // swapped pair would compile and return the wrong quantity.
    if (askLevelTwoValues<HspiceResinstance>(instance, cratio, id, {kHrCap2, kHrCap1, kHrResAc, kHrRes}, value))
      return OK;
    return id < PARAM_ID_DEVICE ? devif_GetInstanceField(circuit, id, value, instance) : E_BADPARM;
  }
}
