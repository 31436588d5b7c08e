// The JFET's operations on the results of its last load: the AC load, the
// noise sources, the convergence test of the gate and drain currents, and the
// terminal-current probes.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/jfet/Jfet.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"

namespace {

constexpr double kEightThirdsBoltzmann = 3.68166026666667e-23; // 8k/3, J/K
constexpr double kFourBoltzmann = 5.5224904e-23;               // 4k, J/K
constexpr int kNoiseOutputs = 5; // "1overf", "id", "rd", "rs" and the total

// The channel's thermal noise density per unit of area and multiplicity.
double channelNoise(const JFET2_instance& j, const JFET2_model& model) {
  // gmDev is per unit of area, so the caller applies the scale. The magnitude is taken because a
  // density cannot be negative.
  if (model.nlev != 3)
    return kEightThirdsBoltzmann * j.devTemp * std::fabs(j.gmDev);
  // For vds at or below 0 the drain and source change roles: vgd controls the channel and -vds is
  // the voltage along it.
  const bool normal = j.vdsDev > 0;
  const double vgt = (normal ? j.vgsDev : j.vgdDev) - j.vtoT;
  // Below threshold there is no channel noise. Leaving here also keeps vgt = 0 out of the division
  // below.
  if (vgt <= 0)
    return 0;
  const double vds = normal ? j.vdsDev : -j.vdsDev;
  // With vgt = 1 V, a vds of 5 V gives a = 0 and a factor of 1, while vds = 0 gives a = 1 and a
  // factor of 1/2 + 1 = 1.5.
  const double a = vgt >= vds ? 1 - vds / vgt : 0; // 0 in saturation
  return model.gdsnoi * kEightThirdsBoltzmann * j.betaT * j.devTemp * vgt * (1 / (1 + a) + a);
}

// One current test: the predicted change against its tolerance, keeping the
// largest magnitude seen in the instance's state slot.
struct CurrentTest {
  double current;
  double change;
  double tolerance;
  bool failed;
};

// The tolerance grows with the larger of the present and predicted currents. A current of 1 mA
// with a change of 1 mA, previous 0, reltol 1e-3 and abstol 1e-12 gives about 2 uA, so the test
// fails. A change equal to the tolerance passes.
CurrentTest testCurrent(Circuit* circuit, int slot, double current, double change) {
  const double largest = std::max(std::fabs(current + change), std::fabs(current));
  const double previous = circuit->states[1][slot];
  // The maximum starts from states[1], so repeating the test does not build on what an earlier
  // iteration wrote to states[0].
  circuit->states[0][slot] = std::max(previous, largest);
  const double tolerance = (largest + previous * *circuit->pointTol) * *circuit->reltol + *circuit->abstol;
  return {current, change, tolerance, tolerance < std::fabs(change)};
}

} // namespace

int JFET2acLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      JFET2_instance& j = jfetInstance(instance);
      // The cached AC terminal currents belong to the previous solution and must be worked out
      // again.
      j.acAskValid = 0;
      const Real80 M = instance->multiplier;
      const Real80 xgs = omega * j.gcgs, xgd = omega * j.gcgd;
      Real80* const* e = j.elements;
      // Adds to the real part in [0] and the imaginary part in [1], so other devices' stamps on
      // the same cell survive. Conductances and capacitances already include the area; only M is
      // still to be applied.
      const auto add = [&](int entry, Real80 real, Real80 imag) {
        e[entry][0] += M * real;
        e[entry][1] += M * imag;
      };
      // In the stamp below, each row and each column sums to zero, in both the real and imaginary
      // parts: the device creates no net current and ignores a voltage common to its nodes. A
      // change to one term needs its counterparts changed too.
      add(jfetDpSp, -j.gdgs, 0);
      add(jfetSpDp, j.gdgd + j.ggd, 0);
      add(jfetDDp, -j.gdpr, 0);
      add(jfetDpD, -j.gdpr, 0);
      add(jfetDD, j.gdpr, 0);
      add(jfetSSp, -j.gspr, 0);
      add(jfetSpS, -j.gspr, 0);
      add(jfetSS, j.gspr, 0);
      add(jfetSpSp, j.gspr + j.gdgs + j.ggs, xgs);
      add(jfetGSp, -j.ggs, -xgs);
      // The source row is the negated sum of the drain and gate rows, so both gate derivatives
      // appear here as well as the drain's.
      add(jfetSpG, -(j.gdgd + j.gdgs + j.ggd + j.ggs), -xgs);
      add(jfetDpDp, j.gdpr - j.gdgd, xgd);
      add(jfetGDp, -j.ggd, -xgd);
      add(jfetDpG, j.gdgd + j.gdgs, -xgd);
      add(jfetGG, j.ggd + j.ggs, xgd + xgs);
    }
  return OK;
}

// The channel noise counts the device's area and multiplicity once.
int JFET2noise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const JFET2_model& model = jfetModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const JFET2_instance& j = jfetInstance(instance);
      const double M = instance->multiplier;
      const double scale = j.area * j.mult;
      const int sp = j.sourcePrimeNode, dp = j.drainPrimeNode;
      // Unlike gdpr and gspr, cdrain is per unit of area, so area and mult enter here.
      const double flickerValue = std::pow(std::fabs(j.cdrain), model.af) * model.kf * scale * M;
      // The sources stand in output order. The argument before the instance is the exponent of the
      // frequency: -1 divides the flicker value by 1000 at 1 kHz, and 0 leaves the thermal noise
      // flat. The resistor terms take M alone, because their conductances already contain the
      // area.
      const double noise[4] = {
          devif_NoiseSource(circuit, NoiseFrequencyShaped, sp, dp, flickerValue, -1, instance),
          devif_NoiseSource(circuit, NoiseFrequencyShaped, sp, dp, channelNoise(j, model) * M * scale, 0, instance),
          devif_NoiseSource(circuit, NoiseFrequencyShaped, j.drainNode, dp, kFourBoltzmann * j.devTemp * j.gdpr * M,
                            0, instance),
          devif_NoiseSource(circuit, NoiseFrequencyShaped, j.sourceNode, sp, kFourBoltzmann * j.devTemp * j.gspr * M,
                            0, instance)};
      const double sum = noise[0] + noise[1] + noise[2] + noise[3];
      const std::size_t first = static_cast<std::size_t>(instance->word);
      // A negative word means no outputs and is tested before the converted index is used. The
      // five values are written only if they fit together: word 0 needs a size of at least 5.
      if (values && instance->word >= 0 && first + kNoiseOutputs <= values->size()) {
        for (int k = 0; k < 4; ++k)
          (*values)[first + static_cast<std::size_t>(k)] = std::sqrt(noise[k]);
        (*values)[first + 4] = std::sqrt(sum);
      }
      // Stays a density, without the root, and adds up over instances; the caller supplies the
      // starting value.
      if (total)
        *total += sum;
    }
  }
  return OK;
}

// The gate current ("BIG", trace position 0) and then the drain current
// ("BID", position 1) against their tolerances.
int JFET2convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  const bool reportEvery = report && report->recordFailures;
  const bool tracing = report && report->traceEnabled;
  // In the incremental form rhs already holds the change of each node voltage; otherwise it holds
  // the new voltage, and the old one is subtracted.
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const Real80* rhs = circuit->rhs;
  const Real80* x = circuit->solution;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const JFET2_instance& j = jfetInstance(instance);
      if ((circuit->mode & initFix) && j.off)
        continue;
      const auto change = [&](int node) {
        return static_cast<double>(incremental ? rhs[node] : rhs[node] - x[node]);
      };
      // The changes are taken at the prime nodes, where the junctions sit, so drops across the
      // series resistances do not count.
      const double dvgd = change(j.gateNode) - change(j.drainPrimeNode);
      const double dvgs = change(j.gateNode) - change(j.sourcePrimeNode);
      const int w = instance->firstState;
      bool stopModel = false;
      bool reported = false;
      for (int position = 0; position < 2; ++position) {
        const CurrentTest t =
            position == 0 ? testCurrent(circuit, w + kJfetStateLargestGate, j.cg, j.ggd * dvgd + j.ggs * dvgs)
                          : testCurrent(circuit, w + kJfetStateLargestDrain, j.cd, j.gdgd * dvgd + j.gdgs * dvgs);
        // Recorded before the pass or fail decision, so passing tests leave an entry too.
        if (tracing && report->traceList) {
          const double entry[4] = {static_cast<double>(report->traceIndex), t.current, t.change, t.tolerance};
          devif_ReportConvDetail(circuit, instance->ext, report->traceList, entry, position);
        }
        if (!t.failed)
          continue;
        circuit->nonConvergedCount += 1;
        // An instance is reported at most once, even when tracing lets both of its tests fail.
        if (reportEvery && !reported)
          devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
        reported = true;
        // Tracing goes on to the drain test and to later instances. Without it, a failed gate test
        // skips the drain test along with its state slot.
        if (tracing)
          continue;
        // Ends this model's instances only; the next model is still tested. With two instances
        // failing both tests, nonConvergedCount rises by 1 in a plain run, 2 when recording every
        // failure and 4 when tracing.
        stopModel = !reportEvery;
        break;
      }
      if (stopModel)
        break;
    }
  return OK;
}

// Stores the output position for one terminal current. JFET2probeWrite skips positions of 0 or
// less, so such an index leaves the probe silent. Another probe number changes nothing and returns
// E_BADPARM.
int JFET2probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  JFET2_instance& j = jfetInstance(instance);
  if (probe == kJfetCurrentD)
    j.probeIndexD = outputIndex;
  else if (probe == kJfetCurrentG)
    j.probeIndexG = outputIndex;
  else if (probe == kJfetCurrentS)
    j.probeIndexS = outputIndex;
  else
    return E_BADPARM;
  return OK;
}

// Writes the conduction and charging currents into each terminal, times M. Each charging current
// enters at the gate and leaves at the drain or source, so the three expressions add up to zero; a
// term added to one must be balanced in another.
void JFET2probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const JFET2_instance& j = jfetInstance(instance);
      const double M = instance->multiplier;
      if (j.probeIndexD > 0)
        output->writeValue(0.0, M * (j.cd - j.cqgd), j.probeIndexD);
      if (j.probeIndexG > 0)
        output->writeValue(0.0, M * (j.cqgd + j.cqgs + j.cg), j.probeIndexG);
      if (j.probeIndexS > 0)
        output->writeValue(0.0, M * (-j.cqgs - j.cd - j.cg), j.probeIndexS);
    }
}
