// The MESFET's operations on the results of its last load: the AC load with
// the AC terminal currents, the readbacks, the noise sources and the
// convergence test.
#include <algorithm>
#include <cmath>
#include <complex>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/mesfet/Mes.h"
#include "devices/support/GenericParams.h"
#include "devices/support/SolvedNodeValues.h"

namespace {

constexpr double kFourBoltzmann = 5.5224904e-23;             // 4k, J/K
constexpr double kEightThirdsBoltzmann = 3.6816602666666666e-23; // 8k/3, J/K
constexpr double kFlickerFloor = 1e-38;                       // A
constexpr int kNoiseOutputs = 5; // "rd", "rs", "id", "1overf" and the total

// The AC drain and source currents at the AC solution, once after each AC load.
void acCurrents(const Circuit* circuit, MES_instance& z) {
  // MESacLoad clears this flag for each instance, so after an AC load the first request for a
  // terminal current evaluates all of them and the later ones reuse the stored pair.
  if (z.acCurrentsValid)
    return;
  using C = std::complex<double>;
  const auto v = [circuit](int node) { return acNodeValue(circuit, node); };
  const double a = z.m * z.gen.multiplier;
  // During AC the charge slots are read as capacitances: omega times the slot is the susceptance
  // between gate and inner source, and likewise below for the gate-drain side.
  const double xgs = circuit->omega * circuit->states[0][z.gen.firstState + kMesStateQgs];
  const double xgd = circuit->omega * circuit->states[0][z.gen.firstState + kMesStateQgd];
  const MES_model& model = mesModel(z.gen.model);
  const double gdpr = model.drainConductance * z.area, gspr = model.sourceConductance * z.area;
  const C j(0, 1);
  const C vd = v(z.drainNode), vg = v(z.gateNode), vs = v(z.sourceNode);
  const C vdp = v(z.drainPrimeNode), vsp = v(z.sourcePrimeNode);
  // With a separate inner drain node the terminal current is simply the current through the series
  // resistance. Where both nodes are one, that drop is zero, so the current is summed from the
  // inner drain row of the stamp; the gdpr terms then cancel. The coefficients must match
  // MESacLoad.
  const C drain = z.drainPrimeNode == z.drainNode
                      ? a * ((gdpr + z.gds + z.ggd) * vdp - gdpr * vd + (z.gm - z.ggd) * vg - (z.gds + z.gm) * vsp +
                             j * xgd * (vdp - vg))
                      : a * gdpr * (vd - vdp);
  const C source = z.sourcePrimeNode == z.sourceNode
                       ? a * ((gspr + z.gm + z.gds + z.ggs) * vsp - gspr * vs - (z.ggs + z.gm) * vg - z.gds * vdp +
                              j * xgs * (vsp - vg))
                       : a * gspr * (vs - vsp);
  z.acDrainCurrent[0] = drain.real();
  z.acDrainCurrent[1] = drain.imag();
  z.acSourceCurrent[0] = source.real();
  z.acSourceCurrent[1] = source.imag();
  z.acCurrentsValid = 1;
}

} // namespace

// Currents, conductances and charges are stored per device and scaled by the parallel count and
// multiplier on the way out; DC currents and junction voltages also get the channel polarity back.
int MESask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  MES_instance& z = mesInstance(instance);
  const MES_model& model = mesModel(instance->model);
  const double a = z.m * instance->multiplier;
  const double type = model.polarity;
  const double* state0 = circuit->states[0] ? circuit->states[0] + instance->firstState : nullptr;
  const bool ac = circuit->sweepAnalysisType == AnalysisAC;
  // This must come before the switch, whose cases for the same ids return the real operating-point
  // currents.
  if (ac && (id == kMesParamIg || id == kMesParamId || id == kMesParamIs)) {
    acCurrents(circuit, z);
    const std::complex<double> drain(z.acDrainCurrent[0], z.acDrainCurrent[1]);
    const std::complex<double> source(z.acSourceCurrent[0], z.acSourceCurrent[1]);
    // The gate current is derived from the other two, so the three terminal currents sum to zero.
    const std::complex<double> current = id == kMesParamIg ? -(drain + source) : id == kMesParamId ? drain : source;
    value->setComplex(current.real(), current.imag());
    return OK;
  }
  switch (id) {
  case kParamOff:
    value->setInteger(z.off);
    return OK;
  case kMesParamIg:
    value->setReal(a * z.cg * type);
    return OK;
  case kMesParamId:
    value->setReal(a * z.cd * type);
    return OK;
  case kMesParamIs:
    value->setReal(-a * type * (z.cd + z.cg));
    return OK;
  case kMesParamPower: {
    if (ac)
      return E_ASKPOWER;
    const auto v = [circuit](int node) { return static_cast<double>(circuit->solution[node]); };
    // Sums each terminal current times its outer node voltage, so the loss in the series
    // resistances is included. With 3 V on the drain, -0.5 V on the gate and a grounded source
    // this gives a * (3 cd - 0.5 cg).
    const double power =
        a * (z.cd * v(z.drainNode) + z.cg * v(z.gateNode) - (z.cd + z.cg) * v(z.sourceNode));
    value->setReal(type < 0 ? -power : power);
    return OK;
  }
  case kMesParamDrainNode:
    value->setInteger(z.drainNode);
    return OK;
  case kMesParamGateNode:
    value->setInteger(z.gateNode);
    return OK;
  case kMesParamSourceNode:
    value->setInteger(z.sourceNode);
    return OK;
  case kMesParamDrainPrimeNode:
    value->setInteger(z.drainPrimeNode);
    return OK;
  case kMesParamSourcePrimeNode:
    value->setInteger(z.sourcePrimeNode);
    return OK;
  case kMesParamVgs:
  case kMesParamVgd:
  case kMesParamQgs:
  case kMesParamQgd: {
    // Without a state vector there is nothing to read, so these ids fail while the others still
    // answer.
    if (!state0)
      return E_BADPARM;
    const int slot = id == kMesParamVgs ? kMesStateVgs
                     : id == kMesParamVgd ? kMesStateVgd
                     : id == kMesParamQgs ? kMesStateQgs
                                          : kMesStateQgd;
    // Voltages take the polarity but not the multiplier, since parallel devices share them;
    // charges take the multiplier.
    value->setReal((id == kMesParamVgs || id == kMesParamVgd ? type : a) * state0[slot]);
    return OK;
  }
  case kMesParamCgdCurrent:
    value->setReal(a * z.cgd);
    return OK;
  case kMesParamGm:
    value->setReal(a * z.gm);
    return OK;
  case kMesParamGds:
    value->setReal(a * z.gds);
    return OK;
  case kMesParamGgs:
    value->setReal(a * z.ggs);
    return OK;
  case kMesParamGgd:
    value->setReal(a * z.ggd);
    return OK;
  default:
    return id < PARAM_ID_DEVICE ? devif_GetInstanceField(circuit, id, value, instance) : E_BADPARM;
  }
}

// Adds the values left by the last load to the complex matrix, without evaluating the device
// again. Each inner row and column sums to zero, so a voltage common to all nodes drives no
// current; a change to one entry needs its counterpart changed too.
int MESacLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next) {
    const MES_model& model = mesModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      MES_instance& z = mesInstance(instance);
      const Real80 a = Real80(z.m) * instance->multiplier;
      const double* state0 = circuit->states[0] + instance->firstState;
      const Real80 xgs = omega * state0[kMesStateQgs], xgd = omega * state0[kMesStateQgd];
      // Area is applied here because the model holds conductances per unit area; gm, gds and the
      // gate conductances are used as stored.
      const Real80 gdpr = model.drainConductance * z.area, gspr = model.sourceConductance * z.area;
      Real80* const* e = z.elements;
      const auto add = [&](int entry, Real80 real, Real80 imag) {
        // Index 0 of a cell is its real part and index 1 its imaginary part. Adding keeps what
        // other devices have put into the same cell.
        e[entry][0] += a * real;
        e[entry][1] += a * imag;
      };
      add(mesDD, gdpr, 0);
      add(mesGG, z.ggd + z.ggs, xgs + xgd);
      add(mesSS, gspr, 0);
      add(mesDpDp, z.ggd + gdpr + z.gds, xgd);
      add(mesSpSp, z.gds + gspr + z.gm + z.ggs, xgs);
      add(mesDDp, -gdpr, 0);
      add(mesGDp, -z.ggd, -xgd);
      add(mesGSp, -z.ggs, -xgs);
      add(mesSSp, -gspr, 0);
      add(mesDpD, -gdpr, 0);
      // gm appears in the two gate-column entries and in the inner source column, but not in the
      // gate row: the channel current is controlled by the gate-source voltage and flows from
      // inner drain to inner source.
      add(mesDpG, z.gm - z.ggd, -xgd);
      add(mesDpSp, -(z.gm + z.gds), 0);
      add(mesSpG, -(z.gm + z.ggs), -xgs);
      add(mesSpS, -gspr, 0);
      add(mesSpDp, -z.gds, 0);
      z.acCurrentsValid = 0;
    }
  }
  return OK;
}

int MESnoise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  const bool densities = circuit->optionBlock->oldMosNoise != 0;
  const double t = circuit->temperature;
  for (DEVmodel* m = models; m; m = m->next) {
    const MES_model& model = mesModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const MES_instance& z = mesInstance(instance);
      const double a = z.m * instance->multiplier;
      const int dp = z.drainPrimeNode, sp = z.sourcePrimeNode;
      // The exponent argument is 0 for the white sources and -1 for flicker, which falls as 1/f.
      // The current floor keeps the logarithm finite at zero drain current. The multiplier stays
      // outside the power, so three parallel devices give 3 |cd|^af, not (3 |cd|)^af.
      const double noise[4] = {
          CKTnoiseFreqDensity(circuit, dp, z.drainNode, t * kFourBoltzmann * model.drainConductance * z.area * a, 0,
                              instance),
          CKTnoiseFreqDensity(circuit, sp, z.sourceNode, t * kFourBoltzmann * model.sourceConductance * z.area * a,
                              0, instance),
          CKTnoiseFreqDensity(circuit, dp, sp, t * kEightThirdsBoltzmann * std::fabs(z.gm) * a, 0, instance),
          CKTnoiseFreqDensity(circuit, dp, sp,
                              model.kf * std::exp(model.af * std::log(std::max(std::fabs(z.cd), kFlickerFloor))) * a,
                              -1, instance)};
      // Densities add, their roots do not: 9 and 16 give 25 with root 5, not 7. The root is
      // therefore taken after summing.
      const double sum = noise[0] + noise[1] + noise[2] + noise[3];
      const std::size_t first = static_cast<std::size_t>(instance->word);
      // The sign test is needed besides the size test: -1 converts to the largest size_t, and
      // adding 5 wraps to 4, which could pass as in range.
      if (values && instance->word >= 0 && first + kNoiseOutputs <= values->size()) {
        for (int k = 0; k < 4; ++k)
          (*values)[first + static_cast<std::size_t>(k)] = densities ? noise[k] : std::sqrt(noise[k]);
        (*values)[first + 4] = densities ? sum : std::sqrt(sum);
      }
      // The running total is kept in densities whichever form the outputs take.
      if (total)
        *total += sum;
    }
  }
  return OK;
}

// The predicted gate and drain currents against the present ones; without a
// request to report every failure the first failure ends the test.
int MESconvTest(DEVmodel* models, Circuit* circuit, bool reportEvery, Circuit*) {
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const bool capacitorConductance = circuit->optionBlock->useACcapCond != 0;
  const double reltol = *circuit->reltol, abstol = *circuit->abstol;
  const Real80* rhs = circuit->rhs;
  const Real80* x = circuit->solution;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const MES_instance& z = mesInstance(instance);
      // Devices marked off are left out of the test while the initFix mode holds.
      if ((circuit->mode & initFix) && z.off)
        continue;
      // In incremental form rhs already holds the step. Otherwise it holds the new solution, and
      // the old difference is subtracted: 0.72 V new against 0.70 V old is a change of 0.02 V.
      const auto change = [&](int a, int b) {
        return static_cast<double>(incremental ? rhs[a] - rhs[b] : (rhs[a] - rhs[b]) - (x[a] - x[b]));
      };
      const double dvgs = change(z.gateNode, z.sourcePrimeNode);
      const double dvgd = change(z.gateNode, z.drainPrimeNode);
      const double dvds = dvgs - dvgd;
      const double ggs = capacitorConductance ? z.ggs : z.ggsJunction;
      const double ggd = capacitorConductance ? z.ggd : z.ggdJunction;
      const double cghat = z.cg + ggd * dvgd + ggs * dvgs;
      // The gate-drain junction current enters at the gate and leaves at the drain, hence its
      // minus sign here and plus sign in cghat.
      const double cdhat = z.cd + z.gm * dvgs - ggd * dvgd + z.gds * dvds;
      // With reltol 1e-3 and abstol 1e-12, a cd of 1 mA predicted as 1.002 mA differs by 2 uA
      // against a tolerance of about 1.002 uA, and fails.
      const bool failed =
          std::fabs(cghat - z.cg) >= abstol + reltol * std::max(std::fabs(cghat), std::fabs(z.cg)) ||
          std::fabs(cdhat - z.cd) >= abstol + reltol * std::max(std::fabs(cdhat), std::fabs(z.cd));
      if (!failed)
        continue;
      // Failure is signalled through this count; the return value stays OK either way.
      circuit->nonConvergedCount += 1;
      if (!reportEvery)
        return OK;
      devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
    }
  return OK;
}
