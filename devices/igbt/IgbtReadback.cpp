// The IGBT's readbacks (terminal currents, power, the results of the last
// load) and its AC load.
#include <complex>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "devices/igbt/Igbt.h"
#include "devices/support/GenericParams.h"
#include "devices/support/SolvedNodeValues.h"
#include "devices/support/TerminalCurrents.h"

// Adds up the branches that touch each outer terminal, positive into the device. C feeds static
// branch 2 alone. The gate gives charge branch 4 and receives branch 3, so q[4] = 3 and q[3] = 1
// make 2. Every branch into E arrives there, hence the leading minus. Charge branch 1 joins two
// internal nodes and appears in none of the sums. No multiplier is applied.
void igbtDcTerminalCurrents(const IGBT_instance& d, double (&currents)[3]) {
  const double* i = d.staticCurrent;
  const double* q = d.chargeCurrent;
  currents[0] = i[2];
  currents[1] = q[4] - q[3];
  currents[2] = -(i[0] + q[0] + i[1] + i[4] + i[5] + q[2] + q[4]);
}

namespace {

// The terminal currents of the last load (DC), or of the AC solution with
// the last small-signal conductances and capacitances, computed once per load.
void computeTerminalCurrents(const Circuit* circuit, IGBT_instance& d) {
  if (circuit->sweepAnalysisType != AnalysisAC) {
    double dc[3];
    igbtDcTerminalCurrents(d, dc);
    d.IC = dc[0];
    d.IG = dc[1];
    d.IE = dc[2];
    // Holds until the next load clears it.
    d.dcCurrentsValid = 1;
    return;
  }
  using C = std::complex<double>;
  const auto voltage = [&](const IgbtBranch& pair) {
    return acNodeValue(circuit, d.nodes[pair.from]) - acNodeValue(circuit, d.nodes[pair.to]);
  };
  // std::complex starts at zero by default, so the sums below need no explicit clearing.
  C i[kIgbtStaticBranches], q[kIgbtChargeBranches];
  for (int b = 0; b < kIgbtStaticBranches; ++b)
    for (int k = 0; k < igbtVoltageCount; ++k)
      i[b] += d.staticSlope[b][k] * voltage(kIgbtVoltageNodes[k]);
  // Multiplying by j omega is right only while chargeConductance holds plain capacitances, as a
  // load with initSmallSignal leaves it.
  const C jw(0, circuit->omega);
  for (int k = 0; k < kIgbtChargeBranches; ++k)
    q[k] = jw * d.chargeConductance[k] * voltage(kIgbtChargeVoltage[k]);
  // The same branch sums as in igbtDcTerminalCurrents, on complex values; a change to the branch
  // tables has to be carried into both.
  const C ic = i[2], ig = q[4] - q[3], ie = -(i[0] + q[0] + i[1] + i[4] + i[5] + q[2] + q[4]);
  d.IC = ic.real();
  d.ICimag = ic.imag();
  d.IG = ig.real();
  d.IGimag = ig.imag();
  d.IE = ie.real();
  d.IEimag = ie.imag();
  d.acCurrentsValid = 1;
}

} // namespace

int IGBTask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  IGBT_instance& d = igbtInstance(instance);
  // Terminal currents go through the cache, and the callback refills it when the stored values are
  // stale.
  if (id == kIgbtCurrentC || id == kIgbtCurrentG || id == kIgbtCurrentE)
    return answerCachedTerminalCurrent<IGBT_instance>(circuit, instance, id, value,
                                               [circuit](IGBT_instance& stale) { computeTerminalCurrents(circuit, stale); });
  // Sums each static branch current times the voltage across that branch; the charge currents take
  // no part. Branch 4, from emitter to E, is spelled out because its node pair is not among the
  // six controlling voltages.
  if (id == kIgbtPower) {
    const auto v = [&](const IgbtBranch& pair) {
      return solvedNodeValue(circuit, d.nodes[pair.from]) - solvedNodeValue(circuit, d.nodes[pair.to]);
    };
    const double* i = d.staticCurrent;
    const double power = i[0] * v(kIgbtVoltageNodes[igbtVdv]) + i[1] * v(kIgbtVoltageNodes[igbtVq]) +
                         i[2] * v(kIgbtVoltageNodes[igbtVae]) + i[3] * v(kIgbtVoltageNodes[igbtVeb]) +
                         i[4] * v({igbtEmitter, igbtE}) + i[5] * v(kIgbtVoltageNodes[igbtVds]);
    value->setReal(power);
    return OK;
  }
  if (id >= kIgbtFirstResult && id <= kIgbtLastResult) {
    // Positions follow the result ids counted from kIgbtFirstResult: the first id plus 3 reads
    // qbi, for example. A new result must be inserted at the same place in both. qbi comes from
    // the temperature pass; the others were stored by the last load.
    const double results[] = {d.iccer, d.irb,  d.rb,    d.qbi,  d.vebDepl, d.vebDif, d.ccer, d.chargeConductance[3],
                              d.chargeConductance[2],  d.q,  d.imos, d.imult,  d.icss,   d.ibss, d.veb, d.vds, d.vae};
    value->setReal(results[id - kIgbtFirstResult]);
    return OK;
  }
  return genericInstanceAsk<IGBT_instance>(circuit, id, value, instance);
}

// Builds the small-signal matrix from the slopes and capacitances kept by the last load, without
// evaluating the model again, so a load with initSmallSignal has to come first.
int IGBTacLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      IGBT_instance& d = igbtInstance(instance);
      // A new AC stamp means a new AC solution, which makes the cached complex terminal currents
      // stale.
      d.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      // Part 0 is the real half of a cell and part 1 the imaginary half, stored side by side
      // behind the same element pointer.
      const auto stamp = [&](const IgbtBranch& branch, const IgbtBranch& voltage, Real80 g, int part) {
        const auto add = [&](int row, int column, Real80 value) {
          d.elements[igbtCellIndex(row, column)][part] += value;
        };
        add(branch.from, voltage.from, M * g);
        add(branch.to, voltage.to, M * g);
        add(branch.from, voltage.to, -M * g);
        add(branch.to, voltage.from, -M * g);
      };
      for (int b = 0; b < kIgbtStaticBranches; ++b)
        for (int k = 0; k < igbtVoltageCount; ++k)
          if (d.staticSlope[b][k] != 0)
            stamp(kIgbtStaticBranch[b], kIgbtVoltageNodes[k], d.staticSlope[b][k], 0);
      // A capacitance becomes a susceptance: 2e-9 F at omega = 1e6 adds 2e-3 to the imaginary
      // half. Zero entries are skipped, as for the slopes.
      for (int k = 0; k < kIgbtChargeBranches; ++k)
        if (d.chargeConductance[k] != 0)
          stamp(kIgbtChargeBranch[k], kIgbtChargeVoltage[k], omega * d.chargeConductance[k], 1);
    }
  return OK;
}
