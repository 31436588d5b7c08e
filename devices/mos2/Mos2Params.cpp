// The level-2 parameter tables, the parameter set and ask operations, the
// defaults an instance and a model take from each other and from the options,
// and the instance readbacks: terminal currents, power, the operating point.
#include <complex>
#include <cstddef>
#include <iterator>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/mos/MosInstanceParams.h"
#include "devices/mos/MosModelParams.h"
#include "devices/mos/MosTypeParams.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/mos2/Mos2.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/SolvedNodeValues.h"
#include "devices/support/TerminalCurrents.h"

// The asked rows from "capgs" on, numbered from `first`.
#define MOS2_ASKED_ROWS(first)                                                                                     \
  MOS_ASK_ROW("capgs", (first), "PT_FARAD"), MOS_ASK_ROW("capgd", (first) + 1, "PT_FARAD"),                        \
      MOS_ASK_ROW("vdsat", (first) + 2, "PT_VOLT"), MOS_ASK_ROW("cbs0", (first) + 3, "PT_AMP"),                    \
      MOS_ASK_ROW("cbd0", (first) + 4, "PT_AMP"), MOS_ASK_ROW("von", (first) + 5, "PT_VOLT"),                      \
      MOS_ASK_ROW("gm", (first) + 6, "PT_SIEMEN"), MOS_ASK_ROW("vcrit_source", (first) + 7, "PT_VOLT"),            \
      MOS_ASK_ROW("vcrit_drain", (first) + 8, "PT_VOLT")

// Publishes the parameter tables for two variants of the device and answers what is asked of an
// instance. Table rows carry ids, and mos2AskInstance turns an id back into a value, so row order,
// id offsets and the arrays in that function have to move together. Terminal currents come from
// one of two routines, one reading the last load's results and one working from the complex AC
// solution. The remaining answers are read from the results record or the instance, and an id not
// matched here goes to the generic ask.
const IFparamInfo kMos2InstanceParms[] = {MOS_LEADING_INSTANCE_ROWS(MOS2_instance, kMos2Ic),
                                          MOS2_ASKED_ROWS(kMos2Capgs)};
// The charge-model variant asks its three charges before the other rows.
const IFparamInfo kMos2ChargeModelInstanceParms[] = {
    MOS_LEADING_INSTANCE_ROWS(MOS2_instance, kMos2ChargeModelIc), MOS_ASK_ROW("qbulk", kMos2Capgs, "PT_COULOMB"),
    MOS_ASK_ROW("qsource", kMos2Capgs + 1, "PT_COULOMB"), MOS_ASK_ROW("qdrain", kMos2Capgs + 2, "PT_COULOMB"),
    MOS2_ASKED_ROWS(kMos2Capgs + kMos2ChargeModelShift)};
// Taken from the array itself, so a row added to a macro changes the count without a second edit.
const int kMos2InstanceParmCount = static_cast<int>(std::size(kMos2InstanceParms));
const int kMos2ChargeModelInstanceParmCount = static_cast<int>(std::size(kMos2ChargeModelInstanceParms));

// The level's aliases: "dw", "dl", "t_measured", "w", "l", "uo", "vto".
#define MOS2_ALIAS_ROWS                                                                                             \
  MOS_ALIAS_ROW(MOS2_model, mos2Given_, "dw", wd, 0)                                                                \
  MOS_ALIAS_ROW(MOS2_model, mos2Given_, "dl", ld, 0)                                                                \
  MOS_ALIAS_ROW(MOS2_model, mos2Given_, "t_measured", tnom, 27)                                                     \
  MOS_ALIAS_ROW(MOS2_model, mos2Given_, "w", wmod, 0)                                                               \
  MOS_ALIAS_ROW(MOS2_model, mos2Given_, "l", lmod, 0)                                                               \
  MOS_ALIAS_ROW(MOS2_model, mos2Given_, "uo", u0, 600)                                                              \
  MOS_ALIAS_ROW(MOS2_model, mos2Given_, "vto", vt0, 0)

// Alias rows follow the main rows and name the same model fields, so a value set as "t_measured"
// lands in tnom. It is in Celsius there: the temperature pass turns a given 27 into 300.15 K.
const IFparamInfo kMos2ModelParms[] = {
    MOS_MODEL_TABLE_ROWS(MOS2, MOS2_model, mos2Given_, MOS_MODEL_ROW)
        MOS2_ALIAS_ROWS};
const int kMos2ModelParmCount = static_cast<int>(std::size(kMos2ModelParms));
const IFparamInfo kMos2ChargeModelModelParms[] = {
    MOS_MODEL_TABLE_ROWS(MOS2, MOS2_model, mos2Given_, MOS_CHARGE_MODEL_ROW)
        MOS2_ALIAS_ROWS};
const int kMos2ChargeModelModelParmCount = static_cast<int>(std::size(kMos2ChargeModelModelParms));

// Setup and the temperature pass both call this before they read the model, so it runs more than
// once on the same model and has to tolerate repetition.
void MOS2applyModelDefaults(Circuit* circuit, DEVmodel* m) {
  mosApplyModelDefaults<MOS2_model>(circuit, m, MOS_DEFAULTED_MODEL_FIELDS(mos2Given_));
}

// Needs the model's defaults to be in place first; both callers apply those before they walk the
// instances.
void MOS2applyInstanceDefaults(Circuit* circuit, DEVinstance* instance) {
  mosApplyInstanceDefaults<MOS2_instance, MOS2_model>(circuit, instance);
}

// Currents count as positive into the device. Each branch current appears twice with opposite
// signs, once for each end, so the four sum to zero; a new branch must keep that balance. With a
// channel current of 1e-3 and all else zero the result is 1e-3, 0, -1e-3, 0.
void mos2DcTerminalCurrents(const MOS2_instance& d, double (&currents)[4]) {
  const Mos2Results<double>& r = d.r;
  currents[0] = r.chanShuntCurrent - r.bdCurrent - r.bdChargeCurrent - r.gdChargeCurrent;
  currents[1] = r.gdChargeCurrent + r.gsChargeCurrent + r.gbChargeCurrent;
  currents[2] = -r.gsChargeCurrent - r.bsChargeCurrent - r.bsCurrent - r.chanShuntCurrent;
  currents[3] = r.bdCurrent + r.bsCurrent + r.bdChargeCurrent + r.bsChargeCurrent - r.gbChargeCurrent;
}

namespace {

// The four terminal currents at the AC solution with the last small-signal
// coefficients.
void acTerminalCurrents(const Circuit* circuit, const MOS2_instance& d, std::complex<double> (&currents)[4]) {
  using C = std::complex<double>;
  const Mos2Results<double>& r = d.r;
  // The derivatives are taken with respect to voltages measured from the internal source, so the
  // source phasor is subtracted from the other three first.
  const C vs = acNodeValue(circuit, d.sourceNodeInt);
  const C vgs = acNodeValue(circuit, d.gateNodeInt) - vs;
  const C vds = acNodeValue(circuit, d.drainNodeInt) - vs;
  const C vbs = acNodeValue(circuit, d.bulkNodeInt) - vs;
  // Multiplying a charge phasor by j times omega gives its current, which is why the charges below
  // stay separate from the conduction terms until the sums.
  const C jw(0, circuit->omega);
  const C qgd = r.gdChargeDerivG * vgs + r.gdChargeDerivD * vds + r.gdChargeDerivB * vbs;
  const C qgs = r.gsChargeDerivG * vgs + r.gsChargeDerivD * vds + r.gsChargeDerivB * vbs;
  const C qgb = r.gbChargeDerivG * vgs + r.gbChargeDerivD * vds + r.gbChargeDerivB * vbs;
  const C qbs = r.capbs * vbs;
  // The drain junction depends on both vbs and vds, because its own voltage is vbs - vds; the
  // source junction above needs vbs alone.
  const C qbd = r.capbd * vbs + r.bdChargeDerivD * vds;
  const C channel = r.gm * vgs + r.gds * vds + r.gmbs * vbs;
  const C bulkDrain = r.bdDerivB * vbs + r.bdDerivD * vds;
  const C bulkSource = r.gbs * vbs;
  // The same branch signs as in the DC routine, so these four phasors also sum to zero.
  currents[0] = channel - jw * qgd - jw * qbd - bulkDrain;
  currents[1] = jw * (qgd + qgs + qgb);
  currents[2] = -(jw * qgs + jw * qbs + bulkSource + channel);
  currents[3] = bulkSource + jw * qbs + jw * qbd - jw * qgb + bulkDrain;
}

// The terminal currents of the last load (DC) or of the AC solution, kept in
// the record until the next.
void computeTerminalCurrents(const Circuit* circuit, MOS2_instance& d) {
  cacheFourTerminalCurrents(circuit, d, acTerminalCurrents, mos2DcTerminalCurrents);
}

} // namespace

// The plain variant numbers its asked rows directly from kMos2Capgs, hence the false.
int MOS2ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  return mos2AskInstance(circuit, instance, id, value, false);
}

// Tests run from the most specific id range to the most general. The chargeModel flag must match
// the table the id came from: kMos2Capgs + 1 means qsource with it and capgd without it.
int mos2AskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, bool chargeModel) {
  MOS2_instance& d = mos2Instance(instance);
  const Mos2Results<double>& r = d.r;
  const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
  // Relies on the four current ids being contiguous, from D up to B. The lambda supplies the
  // recomputation for the cached answer.
  if (id >= kMos2CurrentD && id <= kMos2CurrentB)
    return answerCachedTerminalCurrent<MOS2_instance>(
        circuit, instance, id, value, [circuit](MOS2_instance& stale) { computeTerminalCurrents(circuit, stale); });
  const int D = d.drainNode, G = d.gateNode, S = d.sourceNode, B = d.bulkNode;
  const int Dp = d.drainNodeInt, Gp = d.gateNodeInt, Sp = d.sourceNodeInt, Bp = d.bulkNodeInt;
  if (id == kMos2Power) {
    // Adds current times voltage drop for the four series resistances, the channel and the two
    // junctions; charging currents are left out. A channel current of 1 mA with the internal drain
    // at 2 V and the internal source at 0.5 V contributes 1.5 mW. A terminal whose internal node
    // is the external one contributes nothing, since its drop is zero.
    value->setReal(r.drainResCurrent * (v(D) - v(Dp)) + r.sourceResCurrent * (v(S) - v(Sp)) +
                   r.gateResCurrent * (v(G) - v(Gp)) + r.bulkResCurrent * (v(B) - v(Bp)) +
                   r.chanShuntCurrent * (v(Dp) - v(Sp)) + r.bsCurrent * (v(Bp) - v(Sp)) +
                   r.bdCurrent * (v(Bp) - v(Dp)));
    return OK;
  }
  // A shift of zero makes the charge range empty and starts the common rows at kMos2Capgs itself.
  const int shift = chargeModel ? kMos2ChargeModelShift : 0;
  // Indexed by id offset, so the order has to stay that of the qbulk, qsource and qdrain rows.
  const double charges[] = {d.qbulk, d.qsource, d.qdrain};
  if (chargeModel && id >= kMos2Capgs && id < kMos2Capgs + shift) {
    value->setReal(charges[id - kMos2Capgs]);
    return OK;
  }
  // Same order as MOS2_ASKED_ROWS, from "capgs" to "vcrit_drain". Inserting a value in one place
  // only would shift every later answer without an error.
  const double fields[] = {r.capgs, r.capgd, r.vdsat, r.bsCurrentN, r.bdCurrentN, r.von, r.gm,
                           d.vcritSource, d.vcritDrain};
  const int first = kMos2Capgs + shift;
  // The upper bound comes from the array size, so an id past the last row falls through to the
  // generic ask instead of reading beyond the array.
  if (id >= first && id < first + static_cast<int>(std::size(fields))) {
    value->setReal(fields[id - first]);
    return OK;
  }
  return genericInstanceAsk<MOS2_instance>(circuit, id, value, instance);
}
