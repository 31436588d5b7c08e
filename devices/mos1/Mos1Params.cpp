// The level-1 parameter tables, the parameter set and ask operations, the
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
#include "devices/mos1/Mos1.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/SolvedNodeValues.h"
#include "devices/support/TerminalCurrents.h"

// Publishes the level-1 transistor's parameter tables and answers queries about a single instance.
// The tables give keywords their identifiers, and MOS1ask resolves such an identifier to a number
// taken from the last load's results in `d.r`, from fields of the instance, or from solved node
// voltages. Terminal currents go through a cache in the instance record, filled by either the DC
// or the AC routine. Table identifiers and the lookups in MOS1ask depend on the same consecutive
// numbering, so the two have to change together.
#define MOS1_ASKED_ROW(keyword, id, unit) MOS_ASK_ROW(keyword, id, unit),
// The asked rows from "cdrain" on, numbered from `shift` above the level-1
// identifiers.
#define MOS1_ASKED_ROWS(shift)                                                                                     \
  MOS1_ASKED_ROW("cdrain", kMos1Cdrain + (shift), "PT_AMP")                                                        \
  MOS1_ASKED_ROW("cbssw0", kMos1Cbssw0 + (shift), "PT_FARAD")                                                      \
  MOS1_ASKED_ROW("cbs0", kMos1Cbssw0 + (shift) + 1, "PT_FARAD")                                                    \
  MOS1_ASKED_ROW("cbdsw0", kMos1Cbssw0 + (shift) + 2, "PT_FARAD")                                                  \
  MOS1_ASKED_ROW("cbd0", kMos1Cbssw0 + (shift) + 3, "PT_FARAD")                                                    \
  MOS1_ASKED_ROW("capbd", kMos1Cbssw0 + (shift) + 4, "PT_FARAD")                                                   \
  MOS1_ASKED_ROW("capbs", kMos1Cbssw0 + (shift) + 5, "PT_FARAD")                                                   \
  MOS1_ASKED_ROW("capgb", kMos1Cbssw0 + (shift) + 6, "PT_FARAD")                                                   \
  MOS1_ASKED_ROW("capgd", kMos1Cbssw0 + (shift) + 7, "PT_FARAD")                                                   \
  MOS1_ASKED_ROW("capgs", kMos1Cbssw0 + (shift) + 8, "PT_FARAD")                                                   \
  MOS1_ASKED_ROW("gbs", kMos1Gbs + (shift), "PT_SIEMEN")                                                           \
  MOS1_ASKED_ROW("gbd", kMos1Gbs + (shift) + 1, "PT_SIEMEN")                                                       \
  MOS1_ASKED_ROW("gds", kMos1Gbs + (shift) + 2, "PT_SIEMEN")                                                       \
  MOS1_ASKED_ROW("gm", kMos1Gbs + (shift) + 3, "PT_SIEMEN")                                                        \
  MOS1_ASKED_ROW("gmbs", kMos1Gbs + (shift) + 4, "PT_SIEMEN")                                                      \
  MOS1_ASKED_ROW("rgate", kMos1Rgate + (shift), "PT_OHM")                                                          \
  MOS1_ASKED_ROW("rdrain", kMos1Rgate + (shift) + 1, "PT_OHM")                                                     \
  MOS1_ASKED_ROW("rsource", kMos1Rgate + (shift) + 2, "PT_OHM")                                                    \
  MOS1_ASKED_ROW("vds_internal", kMos1VdsInternal + (shift), "PT_VOLT")                                            \
  MOS1_ASKED_ROW("vgs_internal", kMos1VdsInternal + (shift) + 1, "PT_VOLT")                                        \
  MOS1_ASKED_ROW("vbs_internal", kMos1VdsInternal + (shift) + 2, "PT_VOLT")                                        \
  MOS1_ASKED_ROW("vbd_internal", kMos1VdsInternal + (shift) + 3, "PT_VOLT")                                        \
  MOS1_ASKED_ROW("von", kMos1VdsInternal + (shift) + 4, "PT_VOLT")                                                 \
  MOS1_ASKED_ROW("vcrit_source", kMos1VdsInternal + (shift) + 5, "PT_VOLT")                                        \
  MOS1_ASKED_ROW("vcrit_drain", kMos1VdsInternal + (shift) + 6, "PT_VOLT")

// Each asked row brings its own trailing comma, so MOS1_ASKED_ROWS follows the other rows without
// a separator and may end the list.
const IFparamInfo kMos1InstanceParms[] = {
    MOS_LEADING_INSTANCE_ROWS(MOS1_instance, kMos1Ic), MOS_ASK_ROW("vdsat", kMos1Vdsat, "PT_VOLT"),
    MOS1_ASKED_ROWS(0)};
// Taken from the array itself, so adding or removing a row cannot leave the count stale.
const int kMos1InstanceParmCount = static_cast<int>(std::size(kMos1InstanceParms));

// The charge-model variant: "ic" under its own identifier, no "vdsat", its
// three charges, and the asked rows after them renumbered.
const IFparamInfo kMos1ChargeModelInstanceParms[] = {
    MOS_LEADING_INSTANCE_ROWS(MOS1_instance, kMos1ChargeModelIc),
    MOS_ASK_ROW("qbulk", kMos1ChargeModelQbulk, "PT_COULOMB"),
    MOS_ASK_ROW("qsource", kMos1ChargeModelQbulk + 1, "PT_COULOMB"),
    MOS_ASK_ROW("qdrain", kMos1ChargeModelQbulk + 2, "PT_COULOMB"), MOS1_ASKED_ROWS(kMos1ChargeModelShift)};
const int kMos1ChargeModelInstanceParmCount = static_cast<int>(std::size(kMos1ChargeModelInstanceParms));

// The level's aliases: "w", "l", "uo", "t_measured", "vto".
#define MOS1_ALIAS_ROWS                                                                                             \
  MOS_ALIAS_ROW(MOS1_model, mos1Given_, "w", wmod, 0)                                                               \
  MOS_ALIAS_ROW(MOS1_model, mos1Given_, "l", lmod, 0)                                                               \
  MOS_ALIAS_ROW(MOS1_model, mos1Given_, "uo", u0, 0)                                                                \
  MOS_ALIAS_ROW(MOS1_model, mos1Given_, "t_measured", tnom, 27)                                                     \
  MOS_ALIAS_ROW(MOS1_model, mos1Given_, "vto", vt0, 0)

// Differs from the charge-model table below only in the row macro handed to MOS_MODEL_TABLE_ROWS.
// Both append the same aliases, so "vto" names the field vt0 in either one.
const IFparamInfo kMos1ModelParms[] = {
    MOS_MODEL_TABLE_ROWS(MOS1, MOS1_model, mos1Given_, MOS_MODEL_ROW)
        MOS1_ALIAS_ROWS};
const int kMos1ModelParmCount = static_cast<int>(std::size(kMos1ModelParms));
const IFparamInfo kMos1ChargeModelModelParms[] = {
    MOS_MODEL_TABLE_ROWS(MOS1, MOS1_model, mos1Given_, MOS_CHARGE_MODEL_ROW)
        MOS1_ALIAS_ROWS};
const int kMos1ChargeModelModelParmCount = static_cast<int>(std::size(kMos1ChargeModelModelParms));

// Hands the shared template the list of defaulted fields together with this level's own given
// flags. MOS1setup runs it on a model before touching any of that model's instances.
void MOS1applyModelDefaults(Circuit* circuit, DEVmodel* m) {
  mosApplyModelDefaults<MOS1_model>(circuit, m, MOS_DEFAULTED_MODEL_FIELDS(mos1Given_));
}

// Needs both record types because instance defaults also draw on the model, so the model's own
// defaults have to be in place first.
void MOS1applyInstanceDefaults(Circuit* circuit, DEVinstance* instance) {
  mosApplyInstanceDefaults<MOS1_instance, MOS1_model>(circuit, instance);
}

// Sums the branch currents of the last load at each terminal, in the order drain, gate, source,
// bulk, counting current into the device as positive. Every branch term appears once with each
// sign, so the four add up to zero. With chanCurrent 1 mA, bdCurrent 0.1 mA and the rest zero, the
// result is 0.9, 0, -1 and 0.1 mA. The instance multiplier is not applied here.
void mos1DcTerminalCurrents(const MOS1_instance& d, double (&currents)[4]) {
  const Mos1Results<double>& r = d.r;
  currents[0] = r.shuntCurrent - r.gdChargeCurrent - r.bdChargeCurrent - r.bdCurrent + r.chanCurrent;
  currents[1] = r.gdChargeCurrent + r.gsChargeCurrent + r.gbChargeCurrent;
  currents[2] = -(r.shuntCurrent + r.gsChargeCurrent) - r.bsChargeCurrent - r.bsCurrent - r.chanCurrent;
  currents[3] = r.bdChargeCurrent - r.gbChargeCurrent + r.bsChargeCurrent + r.bdCurrent + r.bsCurrent;
}

namespace {

// The four terminal currents at the AC solution with the last small-signal
// coefficients.
void acTerminalCurrents(const Circuit* circuit, const MOS1_instance& d, std::complex<double> (&currents)[4]) {
  using C = std::complex<double>;
  const Mos1Results<double>& r = d.r;
  // Voltages are taken between the internal nodes and referred to the internal source, matching
  // the derivatives below, which are with respect to vgs, vds and vbs.
  const C vs = acNodeValue(circuit, d.sourceNodeInt);
  const C vgs = acNodeValue(circuit, d.gateNodeInt) - vs;
  const C vds = acNodeValue(circuit, d.drainNodeInt) - vs;
  const C vbs = acNodeValue(circuit, d.bulkNodeInt) - vs;
  // Multiplying a charge phasor by j times omega turns it into a current, which stands in for the
  // charge currents of the DC version.
  const C jw(0, circuit->omega);
  const C qgd = r.gdChargeDerivG * vgs + r.gdChargeDerivD * vds + r.gdChargeDerivB * vbs;
  const C qgs = r.gsChargeDerivG * vgs + r.gsChargeDerivD * vds + r.gsChargeDerivB * vbs;
  const C qgb = r.gbChargeDerivG * vgs + r.gbChargeDerivD * vds + r.gbChargeDerivB * vbs;
  const C qbs = r.capbs * vbs;
  // The bulk-drain charge follows vbd, which is vbs - vds, so it needs a vds term as well. The
  // bulk-source charge above depends on vbs alone.
  const C qbd = r.capbd * vbs + r.bdChargeDerivD * vds;
  const C channel = r.gm * vgs + r.gds * vds + r.gmbs * vbs;
  const C shunt = r.shuntConductance * vds;
  const C bulkDrain = r.bdDerivB * vbs + r.bdDerivD * vds;
  const C bulkSource = r.gbs * vbs;
  // Same signs and terminal order as mos1DcTerminalCurrents, so these four also sum to zero. A
  // branch added to one routine has to be added to the other.
  currents[0] = channel + shunt - jw * qgd - jw * qbd - bulkDrain;
  currents[1] = jw * (qgd + qgs + qgb);
  currents[2] = -(shunt + jw * qgs + jw * qbs + bulkSource + channel);
  currents[3] = bulkSource + jw * qbs + jw * qbd - jw * qgb + bulkDrain;
}

// The terminal currents of the last load (DC) or of the AC solution, kept in
// the record until the next.
void computeTerminalCurrents(const Circuit* circuit, MOS1_instance& d) {
  // Both routines fill the same four slots in the same order, so a reader of the cache need not
  // know which analysis produced them.
  cacheFourTerminalCurrents(circuit, d, acTerminalCurrents, mos1DcTerminalCurrents);
}

// A zero conductance is reported as 0 ohms instead of dividing by zero; 0.02 S gives 50 ohms.
double inverseOrZero(double g) { return g != 0 ? 1 / g : 0.0; }

} // namespace

// Tries the identifier in stages: the terminal currents, a few single values, a table indexed by
// offset, the internal voltages, and finally the generic instance parameters. The first stage that
// matches writes `value` and returns.
int MOS1ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  MOS1_instance& d = mos1Instance(instance);
  const Mos1Results<double>& r = d.r;
  const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
  // The range test relies on the four current identifiers being consecutive, from drain to bulk.
  // The callback recomputes all four currents at once, not just the one asked for.
  if (id >= kMos1CurrentD && id <= kMos1CurrentB)
    return answerCachedTerminalCurrent<MOS1_instance>(
        circuit, instance, id, value, [circuit](MOS1_instance& stale) { computeTerminalCurrents(circuit, stale); });
  const int D = d.drainNode, G = d.gateNode, S = d.sourceNode, B = d.bulkNode;
  const int Dp = d.drainNodeInt, Gp = d.gateNodeInt, Sp = d.sourceNodeInt, Bp = d.bulkNodeInt;
  switch (id) {
  case kMos1Power:
    // Adds current times voltage for the channel and shunt, the four series resistances and the
    // two bulk junctions. Charge currents are left out, so energy stored in the capacitances is
    // not counted. A channel current of 1 mA at 2 V internally, with 1 mA dropping 10 mV in the
    // drain resistance, gives 2.01 mW. Where an internal node coincides with its outer node, the
    // difference is zero and the term vanishes.
    value->setReal((r.shuntCurrent + r.chanCurrent) * (v(Dp) - v(Sp)) + r.bulkResCurrent * (v(B) - v(Bp)) +
                   r.gateResCurrent * (v(G) - v(Gp)) + r.sourceResCurrent * (v(S) - v(Sp)) +
                   r.drainResCurrent * (v(D) - v(Dp)) + r.bdCurrent * (v(Bp) - v(Dp)) +
                   r.bsCurrent * (v(Bp) - v(Sp)));
    return OK;
  case kMos1Vdsat:
    value->setReal(r.vdsat);
    return OK;
  case kMos1Cdrain:
    value->setReal(r.cdrain);
    return OK;
  default:
    break;
  }
  // Order is the contract: entry n answers kMos1Cbssw0 + n, so kMos1Gbs has to lie 9 and
  // kMos1Rgate 14 above kMos1Cbssw0. For example "gm", kMos1Gbs + 3, lands on entry 12. The
  // bulk-drain conductance is the negated vds derivative, because raising vds lowers vbd.
  const double fields[] = {d.cbssw0, d.cbs0,   d.cbdsw0, d.cbd0, r.capbd, r.capbs,      r.capgb, r.capgd,
                           r.capgs,  r.gbs,    -r.bdDerivD, r.gds, r.gm,  r.gmbs,       inverseOrZero(d.gateConductance),
                           inverseOrZero(d.drainConductance), inverseOrZero(d.sourceConductance)};
  // The upper bound comes from the array size, 17 entries, so offsets 0 to 16 are accepted and an
  // identifier beyond them goes on to the next switch.
  if (id >= kMos1Cbssw0 && id < kMos1Cbssw0 + static_cast<int>(std::size(fields))) {
    value->setReal(fields[id - kMos1Cbssw0]);
    return OK;
  }
  switch (id) {
  case kMos1VdsInternal:
    // These four voltages come from the solved internal nodes, so they exclude the drops across
    // the series resistances.
    value->setReal(v(Dp) - v(Sp));
    return OK;
  case kMos1VdsInternal + 1:
    value->setReal(v(Gp) - v(Sp));
    return OK;
  case kMos1VdsInternal + 2:
    value->setReal(v(Bp) - v(Sp));
    return OK;
  case kMos1VdsInternal + 3:
    value->setReal(v(Bp) - v(Dp));
    return OK;
  case kMos1VdsInternal + 4:
    // From here on the values are stored ones, from the last load or the instance record, not node
    // differences.
    value->setReal(r.von);
    return OK;
  case kMos1VdsInternal + 5:
    value->setReal(d.vcritSource);
    return OK;
  case kMos1VdsInternal + 6:
    value->setReal(d.vcritDrain);
    return OK;
  default:
    // An identifier that no stage above recognizes is left to the shared handler, whose result
    // code is returned as is.
    return genericInstanceAsk<MOS1_instance>(circuit, id, value, instance);
  }
}
