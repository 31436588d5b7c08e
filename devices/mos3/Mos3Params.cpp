// The level-3 parameter tables, the parameter set and ask operations, the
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
#include "devices/mos3/Mos3.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/SolvedNodeValues.h"
#include "devices/support/TerminalCurrents.h"

// The asked rows from "lvgs" on, numbered from `first`.
#define MOS3_ASKED_ROWS(first)                                                                                     \
  MOS_ASK_ROW("lvgs", (first), "PT_VOLT"), MOS_ASK_ROW("vgd", (first) + 1, "PT_VOLT"),                           \
      MOS_ASK_ROW("vgs", (first) + 2, "PT_VOLT"), MOS_ASK_ROW("vgb", (first) + 3, "PT_VOLT"),                    \
      MOS_ASK_ROW("vbd_internal", (first) + 4, "PT_VOLT"), MOS_ASK_ROW("vbs_internal", (first) + 5, "PT_VOLT"),  \
      MOS_ASK_ROW("vgs_internal", (first) + 6, "PT_VOLT"), MOS_ASK_ROW("vds_internal", (first) + 7, "PT_VOLT"),  \
      MOS_ASK_ROW("ivds", (first) + 8, "PT_AMP"), MOS_ASK_ROW("ivbs", (first) + 9, "PT_AMP"),                    \
      MOS_ASK_ROW("ivbd", (first) + 10, "PT_AMP"), MOS_ASK_ROW("iqbd", (first) + 11, "PT_AMP"),                  \
      MOS_ASK_ROW("iqbs", (first) + 12, "PT_AMP"), MOS_ASK_ROW("iqgd", (first) + 13, "PT_AMP"),                  \
      MOS_ASK_ROW("iqgs", (first) + 14, "PT_AMP"), MOS_ASK_ROW("iqgb", (first) + 15, "PT_AMP"),                  \
      MOS_ASK_ROW("capbs", (first) + 16, "PT_UNKNOWN"), MOS_ASK_ROW("capgb", (first) + 17, "PT_FARAD"),          \
      MOS_ASK_ROW("capgs", (first) + 18, "PT_FARAD"), MOS_ASK_ROW("capgd", (first) + 19, "PT_FARAD"),            \
      MOS_ASK_ROW("vdsat", (first) + 20, "PT_VOLT"), MOS_ASK_ROW("cbs0", (first) + 21, "PT_AMP"),                \
      MOS_ASK_ROW("cbd0", (first) + 22, "PT_AMP"), MOS_ASK_ROW("von", (first) + 23, "PT_VOLT"),                  \
      MOS_ASK_ROW("gds", (first) + 24, "PT_SIEMEN"), MOS_ASK_ROW("gmbs", (first) + 25, "PT_SIEMEN"),             \
      MOS_ASK_ROW("gm", (first) + 26, "PT_SIEMEN"), MOS_ASK_ROW("vcrit_source", (first) + 27, "PT_VOLT"),        \
      MOS_ASK_ROW("vcrit_drain", (first) + 28, "PT_VOLT")

// Row order matters here: the asked rows take consecutive ids from kMos3Lvgs, and mos3AskInstance
// answers them by position in its own array. A row added, removed or moved in MOS3_ASKED_ROWS
// needs the same change in that array, or a keyword would read back another quantity.
const IFparamInfo kMos3InstanceParms[] = {MOS_LEADING_INSTANCE_ROWS(MOS3_instance, kMos3Ic),
                                          MOS3_ASKED_ROWS(kMos3Lvgs)};
const int kMos3InstanceParmCount = static_cast<int>(std::size(kMos3InstanceParms));

// The charge-model variant: its three charges, then the asked rows three
// above the level-3 ones.
const IFparamInfo kMos3ChargeModelInstanceParms[] = {
    MOS_LEADING_INSTANCE_ROWS(MOS3_instance, kMos3ChargeModelIc), MOS_ASK_ROW("qbulk", kMos3Lvgs, "PT_COULOMB"),
    MOS_ASK_ROW("qsource", kMos3Lvgs + 1, "PT_COULOMB"), MOS_ASK_ROW("qdrain", kMos3Lvgs + 2, "PT_COULOMB"),
    MOS3_ASKED_ROWS(kMos3Lvgs + kMos3ChargeModelShift)};
const int kMos3ChargeModelInstanceParmCount = static_cast<int>(std::size(kMos3ChargeModelInstanceParms));

// The level's aliases: "dw", "dl", "input_delta", "t_measured", "uo", "w", "l", "vto".
#define MOS3_ALIAS_ROWS                                                                                             \
  MOS_ALIAS_ROW(MOS3_model, mos3Given_, "dw", wd, 0)                                                                \
  MOS_ALIAS_ROW(MOS3_model, mos3Given_, "dl", ld, 0)                                                                \
  MOS_ALIAS_ROW(MOS3_model, mos3Given_, "input_delta", delta, 0)                                                    \
  MOS_ALIAS_ROW(MOS3_model, mos3Given_, "t_measured", tnom, 27)                                                     \
  MOS_ALIAS_ROW(MOS3_model, mos3Given_, "uo", u0, 600)                                                              \
  MOS_ALIAS_ROW(MOS3_model, mos3Given_, "w", wmod, 0)                                                               \
  MOS_ALIAS_ROW(MOS3_model, mos3Given_, "l", lmod, 0)                                                               \
  MOS_ALIAS_ROW(MOS3_model, mos3Given_, "vto", vt0, 0)

// No comma separates the two macros, so each row macro has to end its row with its own comma. The
// alias rows come after the full table and name fields by another keyword, such as "uo" for u0 and
// "t_measured" for tnom.
const IFparamInfo kMos3ModelParms[] = {
    MOS_MODEL_TABLE_ROWS(MOS3, MOS3_model, mos3Given_, MOS_MODEL_ROW)
        MOS3_ALIAS_ROWS};
const int kMos3ModelParmCount = static_cast<int>(std::size(kMos3ModelParms));

// Both MOS3setup and MOS3temperature call this, so it runs repeatedly on the same model and must
// tolerate that. The field list carries the mos3Given_ prefix, which ties each defaulted field to
// its given flag.
void MOS3applyModelDefaults(Circuit* circuit, DEVmodel* m) {
  mosApplyModelDefaults<MOS3_model>(circuit, m, MOS_DEFAULTED_MODEL_FIELDS(mos3Given_));
}

// Both callers apply the defaults of the owning model first. Keep that order, because the shared
// template takes the model type as well as the instance type.
void MOS3applyInstanceDefaults(Circuit* circuit, DEVinstance* instance) {
  mosApplyInstanceDefaults<MOS3_instance, MOS3_model>(circuit, instance);
}

// The order is drain, gate, source, bulk. Each branch current enters one terminal and leaves
// another, so the four sum to zero apart from rounding. With ivds = 1e-3 and the rest zero, the
// result is 1e-3, 0, -1e-3, 0. The instance multiplier is not applied here; MOS3probeWrite
// multiplies by it afterwards.
void mos3DcTerminalCurrents(const MOS3_instance& d, double (&currents)[4]) {
  currents[0] = d.ivds - d.iqgd - d.iqbd - d.ivbd;
  currents[1] = d.iqgd + d.iqgs + d.iqgb;
  currents[2] = -d.iqgs - d.iqbs - d.ivbs - d.ivds;
  currents[3] = d.iqbd - d.iqgb + d.iqbs + d.ivbd + d.ivbs;
}

namespace {

// The four terminal currents of the last load (DC), or of the AC solution
// with the last small-signal coefficients, computed once per load.
void computeTerminalCurrents(const Circuit* circuit, MOS3_instance& d) {
  // Outside AC the currents stored by the load are simply summed, and the imaginary fields are
  // left untouched. AC has to rebuild them from the node phasors. Both branches fill the same ID,
  // IG, IS and IB, which is why each sets a validity flag of its own.
  if (circuit->sweepAnalysisType != AnalysisAC) {
    double dc[4];
    mos3DcTerminalCurrents(d, dc);
    d.ID = dc[0];
    d.IG = dc[1];
    d.IS = dc[2];
    d.IB = dc[3];
    d.dcCurrentsValid = 1;
    return;
  }
  using C = std::complex<long double>;
  // All voltages are taken against the internal source node, because the stored coefficients are
  // derivatives by vgs, vds and vbs. Using the external nodes would wrongly include the drops
  // across the series resistances.
  const C vs = acNodeValue(circuit, d.sourceNodePrime);
  const C vgs = C(acNodeValue(circuit, d.gateNodePrime)) - vs;
  const C vds = C(acNodeValue(circuit, d.drainNodePrime)) - vs;
  const C vbs = C(acNodeValue(circuit, d.bulkNodePrime)) - vs;
  const C jw(0, circuit->omega);
  const C ivds = (long double)d.gm * vgs + (long double)d.gds * vds + (long double)d.gmbs * vbs;
  const C ivbs = (long double)d.gbsOut * vbs;
  // The bulk-drain current is held as derivatives by vds and vbs rather than by its own junction
  // voltage, so it needs two terms where the bulk-source current needs one.
  const C ivbd = (long double)d.gbdVds * vds + (long double)d.gbdVbs * vbs;
  // Products are accumulated in long double and rounded to double before the terminal sums, which
  // are then done in double. Moving the rounding changes the last digits of the results.
  const auto rounded = [](C x) { return std::complex<double>(static_cast<double>(x.real()), static_cast<double>(x.imag())); };
  // Multiplying by j omega turns a small-signal charge into a current: 1e-12 F at 1 V and omega =
  // 1e6 gives 1e-6 A, a quarter turn ahead of the voltage. At omega = 0 the finite charge terms
  // vanish.
  const std::complex<double> iqbs = rounded(jw * ((long double)d.capbs * vbs));
  const std::complex<double> iqbd = rounded(jw * ((long double)d.cbdVds * vds + (long double)d.cbdVbs * vbs));
  const std::complex<double> iqgb =
      rounded(jw * ((long double)d.cgbVgs * vgs + (long double)d.cgbVds * vds + (long double)d.cgbVbs * vbs));
  const std::complex<double> iqgs =
      rounded(jw * ((long double)d.cgsVgs * vgs + (long double)d.cgsVds * vds + (long double)d.cgsVbs * vbs));
  const std::complex<double> iqgd =
      rounded(jw * ((long double)d.cgdVgs * vgs + (long double)d.cgdVds * vds + (long double)d.cgdVbs * vbs));
  // The signs repeat those of mos3DcTerminalCurrents, so a change of convention has to be made in
  // both places.
  const std::complex<double> id = rounded(ivds) - iqgd - iqbd - rounded(ivbd);
  const std::complex<double> ig = iqgd + iqgs + iqgb;
  const std::complex<double> is = -iqgs - iqbs - rounded(ivbs) - rounded(ivds);
  const std::complex<double> ib = iqbd - iqgb + iqbs + rounded(ivbd) + rounded(ivbs);
  d.ID = id.real();
  d.IDimag = id.imag();
  d.IG = ig.real();
  d.IGimag = ig.imag();
  d.IS = is.real();
  d.ISimag = is.imag();
  d.IB = ib.real();
  d.IBimag = ib.imag();
  d.acCurrentsValid = 1;
}

// The value of the last solve at a node, in 80 bits: the solution minus the
// update under incremental iteration, so that the power keeps its sign there.
Real80 solved(const Circuit* circuit, int node) {
  if (circuit->optionBlock->enableIncrementalIteration != 0)
    return circuit->solution[node] - circuit->rhs[node];
  return circuit->rhs[node];
}

} // namespace

int MOS3ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  return mos3AskInstance(circuit, instance, id, value, false);
}

// The ids are tried in order: cached terminal currents, power, the charges of the variant, the
// asked rows, then the generic parameters. chargeModel must match the table the id came from,
// since kMos3Lvgs means "lvgs" in one table and "qbulk" in the other.
int mos3AskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, bool chargeModel) {
  MOS3_instance& d = mos3Instance(instance);
  const double type = mos3Model(instance->model).type;
  // The range test relies on the four current ids being consecutive from drain to bulk. The
  // calculation is handed over as a callback, so that it need not run when the cached currents
  // still hold.
  if (id >= kMos3CurrentD && id <= kMos3CurrentB)
    return answerCachedTerminalCurrent<MOS3_instance>(
        circuit, instance, id, value, [circuit](MOS3_instance& stale) { computeTerminalCurrents(circuit, stale); });
  if (id == kMos3Power) {
    const auto v = [circuit](int node) { return solved(circuit, node); };
    // Power is the sum of current times voltage over the channel, the two junctions and the four
    // series resistances; 1e-3 A across 2 V of channel adds 2e-3 W. The charge currents are left
    // out, and no multiplier is applied. The sum stays in 80 bits until the final rounding to
    // double.
    const Real80 power =
        d.ivds * (v(d.drainNodePrime) - v(d.sourceNodePrime)) + d.ivbs * (v(d.bulkNodePrime) - v(d.sourceNodePrime)) +
        d.ivbd * (v(d.bulkNodePrime) - v(d.drainNodePrime)) + d.drainResCurrent * (v(d.drainNode) - v(d.drainNodePrime)) +
        d.sourceResCurrent * (v(d.sourceNode) - v(d.sourceNodePrime)) +
        d.gateResCurrent * (v(d.gateNode) - v(d.gateNodePrime)) + d.bulkResCurrent * (v(d.bulkNode) - v(d.bulkNodePrime));
    value->setReal(static_cast<double>(power));
    return OK;
  }
  const int shift = chargeModel ? kMos3ChargeModelShift : 0;
  // In the variant, these three ids are the ones that the plain device gives to "lvgs", "vgd" and
  // "vgs", so this case must depend on chargeModel.
  if (chargeModel && id >= kMos3Lvgs && id < kMos3Lvgs + shift) {
    const double charges[] = {d.qbulk, d.qsource, d.qdrain};
    value->setReal(charges[id - kMos3Lvgs]);
    return OK;
  }
  if (id >= kMos3Lvgs + shift && id <= kMos3VcritDrain + shift) {
    // Only the "_internal" rows are multiplied by the type: with type -1, a stored vgs of 2 reads
    // 2 as "vgs" and -2 as "vgs_internal". The gate-bulk voltage is not stored but derived, so vgs
    // = 2 and vbs = -1 give 3.
    const double values[] = {d.lvgs,         d.vgd,           d.vgs,       d.vgs - d.vbs, d.vbd * type, d.vbs * type,
                             d.vgs * type,   d.vds * type,    d.ivds,      d.ivbs,        d.ivbd,       d.iqbd,
                             d.iqbs,         d.iqgd,          d.iqgs,      d.iqgb,        d.capbs,      d.capgb,
                             d.capgs,        d.capgd,         d.vdsat,     d.cbs0,        d.cbd0,       d.von,
                             d.gds,          d.gmbs,          d.gm,        d.vcrit_source, d.vcrit_drain};
    // This catches a missing or extra value, but not two values in the wrong order.
    static_assert(std::size(values) == kMos3VcritDrain - kMos3Lvgs + 1);
    // Removing the shift lets both devices use one array: in the variant, id kMos3Lvgs + 23 with a
    // shift of 3 gives index 20, vdsat.
    value->setReal(values[id - kMos3Lvgs - shift]);
    return OK;
  }
  return genericInstanceAsk<MOS3_instance>(circuit, id, value, instance);
}
