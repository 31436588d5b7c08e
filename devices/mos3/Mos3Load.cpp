// The level-3 load and that of its charge-model variant: one template over
// the precision of its arithmetic (double, 80-bit, binary128). The double and 80-bit loads stamp the 80-bit
// cells, the binary128 load the binary128 cells, looked up once after each
// binding. The double load sums its stamp in 80 bits.
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/MosLimiting.h"
#include "devices/mos/MosStartingVoltages.h"
#include "devices/mos/MosMeyer.h"
#include "devices/mos/MosSeriesSetup.h"
#include "devices/mos3/Mos3.h"
#include "devices/mos3/Mos3Equations.h"
#include "devices/mos3/Mos3SeriesCollapse.h"
#include "devices/mos3/Mos3Stamp.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"

namespace {

// In these modes the load computes no charges unless the small-signal flag is also set.
constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

// The slot of a double-layout state k >= 6 in the load's precision.
template <class T> constexpr int slot(int k) { return std::is_same_v<T, double> ? k : 2 * k - 6; }

// The results of one evaluation, in the load's precision; rounded into the
// instance's fields of the same names at the end.
#define MOS3_RESULT_FIELDS(X)                                                                                      \
  X(gmbs) X(gm) X(gds) X(ivds) X(gbsOut) X(ivbs) X(gbdVds) X(gbdVbs) X(ivbd) X(capbs) X(iqbs) X(cbdVds) X(cbdVbs) \
  X(iqbd) X(cgbVgs) X(cgbVds) X(cgbVbs) X(iqgb) X(cgsVbs) X(cgsVds) X(cgsVgs) X(iqgs) X(cgdVbs) X(cgdVds)         \
  X(cgdVgs) X(iqgd) X(drainResCond) X(drainResCurrent) X(sourceResCond) X(sourceResCurrent) X(gateResCond)        \
  X(gateResCurrent) X(bulkResCond) X(bulkResCurrent) X(mode) X(vbs) X(vgs) X(vds) X(vbd) X(vgd) X(cbs0) X(cbd0)   \
  X(lvgs) X(von) X(vdsat) X(cdrain) X(qdrain) X(qsource) X(qbulk) X(capgb) X(capgs) X(capgd)

#define MOS3_RESULT_DECLARE(field) T field{};
// Every field starts at zero, so whatever an evaluation doesn't compute, such as charge currents
// in a DC mode or a collapsed resistance, is stored as zero and not left from the previous
// evaluation.
template <class T> struct Results {
  MOS3_RESULT_FIELDS(MOS3_RESULT_DECLARE)
};
#undef MOS3_RESULT_DECLARE

// Uses the same field list as the struct, so a result added to the list is both declared and
// stored. The instance must have a field of that name.
template <class T> void storeResults(const Results<T>& r, MOS3_instance& d) {
#define MOS3_RESULT_STORE(field) d.field = static_cast<double>(r.field);
  MOS3_RESULT_FIELDS(MOS3_RESULT_STORE)
#undef MOS3_RESULT_STORE
}

// Chooses the cells, solution and right-hand side for a precision. This general form serves double
// and Real80 alike.
template <class T> struct Vectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, MOS3_instance& d, int) { return d.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct Vectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, MOS3_instance& d, int core) {
    // The flag in the instance lets the lookup run only the first time after a binding. It has to
    // be cleared when the matrix is bound again, or the pointers would refer to old cells.
    bindQuadCellsOnce(d.quadElementsBound, [&] {
      // The order is fixed by the row and column numbers in kMos3Cells, which index this array.
      const int nodes[8] = {d.drainNode,      d.gateNode,        d.sourceNode,    d.bulkNode,
                            d.drainNodePrime, d.sourceNodePrime, d.bulkNodePrime, d.gateNodePrime};
      for (int k = 0; k < kMos3CellCount; ++k)
        d.quadElements[k] = devif_FindElementMP(circuit, nodes[kMos3Cells[k].row], nodes[kMos3Cells[k].column], core);
    });
    return d.quadElements;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// ChargeModel: the variant whose gate charges come from the charge model
// instead of the Meyer capacitances.
template <class T, bool ChargeModel> int loadMos3(Circuit* circuit, DEVinstance* instance) {
  using V = Vectors<T>;
  using Cell = typename V::Cell;
  constexpr bool kDouble = std::is_same_v<T, double>;
  MOS3_instance& d = mos3Instance(instance);
  const MOS3_model& model = mos3Model(instance->model);
  const std::uint32_t mode = circuit->mode;
  const OptionBlock& options = *circuit->optionBlock;
  const bool incremental = options.enableIncrementalIteration != 0;
  const int base = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  const double type = model.type;
  const T ts = static_cast<T>(type);
  const T m = static_cast<T>(d.m);

  // 1. The iterate's internal voltages and the drops across the resistances.
  d.dcCurrentsValid = 0;
  const int Dp = d.drainNodePrime, Gp = d.gateNodePrime, Sp = d.sourceNodePrime, Bp = d.bulkNodePrime;
  const T vds0 = static_cast<T>(x[Dp] - x[Sp]);
  const T vgs0 = static_cast<T>(x[Gp] - x[Sp]);
  const T vbs0 = static_cast<T>(x[Bp] - x[Sp]);
  // Without incremental iteration the resistances contribute only to the matrix, so their drop and
  // the stored current are 0.
  const auto drop = [&](int outer, int inner) { return incremental ? static_cast<T>(x[outer] - x[inner]) : T(0); };

  // 2. The voltages of this evaluation (node space).
  T Vds, Vgs, Vbs;
  // Starts true because the first three branches below choose voltages without regard to the
  // iterate, and the currents must then be carried back to it.
  bool adjusted = true;
  if ((mode & initFix) && d.off) {
    Vds = Vgs = Vbs = 0;
  } else if (mode & initJunction) {
    // The first guess puts the gate at tempVto and the bulk one volt in reverse: Vbs = -type
    // becomes -1 in device polarity for both types.
    Vds = 0;
    Vgs = static_cast<T>(d.tempVto);
    Vbs = -ts;
  } else if ((mode & initTransient) && (mode & modeUseIc)) {
    // The first point of a run that uses initial conditions starts from the
    // instance's own, which the initial-condition pass completed.
    Vds = static_cast<T>(d.icvds);
    Vgs = static_cast<T>(d.icvgs);
    Vbs = static_cast<T>(d.icvbs);
  } else {
    // d.von is still the value of the previous evaluation here, since the results are stored only
    // at the end.
    const MosTerminalVoltages<T> v = mosStartingVoltages<T, T>(
        circuit, instance, base, {kMosStateVds, kMosStateVgs, kMosStateVbs}, {vds0, vgs0, vbs0},
        {d.von, d.thermalVoltage, d.vcrit_source, d.vcrit_drain, type}, adjusted);
    Vds = v.vds;
    Vgs = v.vgs;
    Vbs = v.vbs;
  }
  // The voltages used are saved in node space and as double in every precision. Only states from
  // number 6 on are widened.
  state0[base + kMosStateVds] = static_cast<double>(Vds);
  state0[base + kMosStateVgs] = static_cast<double>(Vgs);
  state0[base + kMosStateVbs] = static_cast<double>(Vbs);
  Results<T> r{};
  // The charge model's channel and bulk charges stay those of its last
  // charge evaluation.
  r.qdrain = static_cast<T>(d.qdrain);
  r.qsource = static_cast<T>(d.qsource);
  r.qbulk = static_cast<T>(d.qbulk);
  // Multiplying by type turns node voltages into device polarity, so the equations see a P device
  // as an N device.
  r.vbs = ts * Vbs;
  r.vgs = ts * Vgs;
  r.vds = ts * Vds;
  r.vbd = r.vbs - r.vds;
  r.vgd = r.vgs - r.vds;

  // 3. Bulk junctions.
  const double gmin = circuit->gmin;
  const double vj = d.junctionThermalVoltage;
  const bool spice3Diode = options.useSpice3MosDiode != 0;
  const Mos3Junction<T> bs = mos3JunctionCurrent(r.vbs, d.sourceSatCur, vj, gmin, spice3Diode);
  const Mos3Junction<T> bd = mos3JunctionCurrent(r.vbd, d.drainSatCur, vj, gmin, spice3Diode);
  r.cbs0 = bs.current;
  r.cbd0 = bd.current;

  // 4. The channel.
  const Mos3Channel<T> c = mos3DrainCurrent(d, model, r.vgs, r.vds, r.vbs);
  r.mode = c.mode;
  r.lvgs = c.vgsM.v;
  r.von = c.von.v;
  r.vdsat = c.vdsat.v;
  // mode restores the sign: the oriented current is computed for a non-negative vds, and cdrain is
  // negative when source and drain are interchanged.
  r.cdrain = c.mode * c.ids.v;

  // 5. Junction charges and gate capacitances where the mode needs them.
  const bool dcMode = (mode & kDcModes) != 0;
  const bool smallSignal = (mode & initSmallSignal) != 0;
  T qbs = 0, qbsB = 0, qbd = 0, qbdB = 0, qbdD = 0;
  Mos3GateCaps<T> caps{};
  // A small-signal setup needs the charges even when a DC mode bit is set, so the flag overrides
  // dcMode.
  if (!dcMode || smallSignal) {
    T q, dq;
    mos3JunctionCharge(r.vbs, d.sourceBotCap, d.sourceSideCap, d.sourceF2, d.sourceF3, d.sourceF4, d.tempBulkPot,
                       d.tempDepCap, model.mj, model.mjsw, &q, &dq);
    // Adds a charge proportional to the junction current, with the matching derivative, on top of
    // the depletion charge.
    if (model.tt > 0) {
      q += model.tt * bs.current;
      dq += model.tt * bs.conductance;
    }
    qbs = q;
    qbsB = ts * dq;
    mos3JunctionCharge(r.vbd, d.drainBotCap, d.drainSideCap, d.drainF2, d.drainF3, d.drainF4, d.tempBulkPot,
                       d.tempDepCap, model.mj, model.mjsw, &q, &dq);
    if (model.tt > 0) {
      q += model.tt * bd.current;
      dq += model.tt * bd.conductance;
    }
    qbd = q;
    qbdB = ts * dq;
    // The junction voltage is vbs - vds, so its derivative by Vds is the negative of that by Vbs.
    qbdD = -ts * dq;
    if constexpr (ChargeModel) {
      const Mos3ChargeModel<T> q = mos3GateCharges(d, model, c);
      caps = q.gate;
      r.qbulk = q.qb.v;
      r.qsource = q.qs.v;
      r.qdrain = q.qd.v;
    } else {
      caps = mos3MeyerCapacitances(d, model, c);
    }
  }
  // For the Meyer device these are capacitances, but for the charge model they hold the gate
  // branch charges.
  r.capgb = caps.gb.v;
  r.capgs = caps.gs.v;
  r.capgd = caps.gd.v;

  // 6. Static results, series resistances and their right-hand side.
  const T mt = m * ts * c.mode;
  const T rds = static_cast<T>(model.rdsConductance);
  // ids.b already contains one factor type from the seeds, and mt brings the second. They cancel
  // for a P device, leaving a derivative of the node-space current by a node-space voltage.
  r.gmbs = mt * c.ids.b;
  r.gm = mt * c.ids.g;
  // The fixed conductance rds lies between the internal drain and source, so it joins gds here and
  // its current joins ivds below.
  r.gds = m * (ts * c.mode * c.ids.d + rds);
  r.ivds = m * (ts * r.cdrain + rds * Vds);
  r.gbsOut = m * bs.conductance;
  r.ivbs = m * ts * bs.current;
  r.gbdVds = -m * bd.conductance;
  r.gbdVbs = m * bd.conductance;
  r.ivbd = m * ts * bd.current;
  // m is already inside every result, while the multiplier M is applied only when stamping. The
  // stored results therefore don't contain M.
  const Cell M = static_cast<Cell>(instance->multiplier);
  const auto into = [&](std::int32_t row, T current) { rhs[row] += M * static_cast<Cell>(current); };
  // Each branch current leaves one row and enters another, so every call adds a total of zero to
  // the right-hand side.
  const auto between = [&](std::int32_t from, std::int32_t to, T current) {
    into(from, -current);
    into(to, current);
  };
  const MosSeriesCollapse absent = mos3SeriesCollapse(circuit, model, d);
  // A collapsed resistance has no separate internal node, so it is skipped and its results stay 0.
  // The others always yield a conductance, but load the right-hand side only in incremental
  // iteration.
  const auto series = [&](bool collapsed, double conductance, int outer, int inner, std::int32_t outerRow,
                          std::int32_t innerRow, T* cond, T* current) {
    if (collapsed)
      return;
    *cond = m * static_cast<T>(conductance);
    *current = *cond * drop(outer, inner);
    if (incremental)
      between(outerRow, innerRow, *current);
  };
  series(absent.bulk, d.bulkConductance, d.bulkNode, Bp, d.bulkRhs, d.bulkPrimeRhs, &r.bulkResCond,
         &r.bulkResCurrent);
  series(absent.gate, d.gateConductance, d.gateNode, Gp, d.gateRhs, d.gatePrimeRhs, &r.gateResCond,
         &r.gateResCurrent);
  series(absent.source, d.sourceConductance, d.sourceNode, Sp, d.sourceRhs, d.sourcePrimeRhs, &r.sourceResCond,
         &r.sourceResCurrent);
  series(absent.drain, d.drainConductance, d.drainNode, Dp, d.drainRhs, d.drainPrimeRhs, &r.drainResCond,
         &r.drainResCurrent);
  // Without incremental iteration Newton's equivalent currents; with it the
  // currents carried back to the iterate when the voltages were moved, else
  // the currents alone.
  const bool currentsAlone = incremental && !adjusted;
  // Take g = 2, a current of 3 at V = 1 and an iterate of 1.5. Without incremental iteration the
  // stamp is 3 - 2 * 1 = 1. With moved voltages it is 3 - 2 * (1 - 1.5) = 4, the current
  // extrapolated to the iterate, and with unmoved voltages it is 3.
  const T Ebs = !incremental ? Vbs : currentsAlone ? T(0) : Vbs - vbs0;
  const T Eds = !incremental ? Vds : currentsAlone ? T(0) : Vds - vds0;
  const T Egs = !incremental ? Vgs : currentsAlone ? T(0) : Vgs - vgs0;
  between(d.bulkPrimeRhs, d.drainPrimeRhs, r.ivbd - r.gbdVbs * Ebs - r.gbdVds * Eds);
  between(d.bulkPrimeRhs, d.sourcePrimeRhs, r.ivbs - r.gbsOut * Ebs);
  between(d.drainPrimeRhs, d.sourcePrimeRhs, r.ivds - r.gds * Eds - r.gm * Egs - r.gmbs * Ebs);

  // 7. Charges: transient companions, or the small-signal capacitances.
  const T mts = m * ts;
  if (smallSignal && ChargeModel) {
    // The charge model's branch charges depend on all three voltages, so each gets three
    // derivatives. In the Meyer branch below, each capacitance acts only through its own branch
    // voltage.
    const auto derivatives = [&](const Mos3Dual<T>& q, T* dg, T* dd, T* db) {
      *dg = mts * q.g;
      *dd = mts * q.d;
      *db = mts * q.b;
    };
    derivatives(caps.gd, &r.cgdVgs, &r.cgdVds, &r.cgdVbs);
    derivatives(caps.gs, &r.cgsVgs, &r.cgsVds, &r.cgsVbs);
    derivatives(caps.gb, &r.cgbVgs, &r.cgbVds, &r.cgbVbs);
    r.cbdVbs = m * qbdB;
    r.cbdVds = m * qbdD;
    r.capbs = m * qbsB;
  } else if (smallSignal) {
    // These are plain capacitances, without the integration coefficient that the transient branch
    // multiplies in. The minus sign on Vds comes from Vgd = Vgs - Vds.
    r.cgdVgs = m * r.capgd;
    r.cgdVds = -m * r.capgd;
    r.cgsVgs = m * r.capgs;
    r.cgbVgs = m * r.capgb;
    r.cgbVbs = -m * r.capgb;
    r.cbdVbs = m * qbdB;
    r.cbdVds = m * qbdD;
    r.capbs = m * qbsB;
  } else if (!dcMode) {
    // Derivative of the integrated current by the newest charge, which turns each capacitance into
    // a companion conductance.
    const T ag0 = static_cast<T>(circuit->integCoeffs[0]);
    const auto integrate = [&](int k, T q) {
      // Wider precisions take two double slots per state from number 6 on, so state 8 starts at
      // offset 8 in double but at 10 otherwise.
      const int at = base + slot<T>(k);
      writeState<T>(state0, at, mts * q);
      // At the first transient point the previous charge is set to the same value, so that no
      // false change of charge is integrated.
      if (mode & initTransient)
        writeState<T>(state1, at, mts * q);
      integrateState<T>(circuit, at, nullptr);
      // The integrated current is read from the state directly after the charge, so the two have
      // to stay neighbours in the layout.
      return readState<T>(state0, at + kStateSlots<T>);
    };
    // A Meyer charge's current and its derivatives by Vgs, Vds, Vbs; `seed`
    // holds the branch voltage's own derivatives divided by type.
    const auto meyer = [&](int triple, int chargeSlot, const Mos3Dual<T>& cap, T v, T seedG, T seedD, T seedB,
                           T* current, T* dg, T* dd, T* db) {
      // All three Meyer helpers work on the same state triple, so they must be given the same
      // position.
      const int at = base + slot<T>(triple);
      // The first transient point integrates q = C v in every precision.
      const T h = (mode & initTransient) ? v : MOShalfVoltageStep<T>(circuit, v, at);
      const T mean = MOSmeanCapacitance<T>(circuit, cap.v, at);
      const T q = MOSchargeUpdate<T>(circuit, cap.v, v, at);
      *current = integrate(chargeSlot, q);
      // Product rule on capacitance times voltage: the first term carries the capacitance's own
      // dependence on the voltages, the second the change of the branch voltage itself.
      const T k = ag0 * mts;
      *dg = k * (cap.g * h + mean * ts * seedG);
      *dd = k * (cap.d * h + mean * ts * seedD);
      *db = k * (cap.b * h + mean * ts * seedB);
    };
    // A gate charge of the charge model, integrated as it is.
    const auto branch = [&](int chargeSlot, const Mos3Dual<T>& q, T* current, T* dg, T* dd, T* db) {
      *current = integrate(chargeSlot, q.v);
      const T k = ag0 * mts;
      *dg = k * q.g;
      *dd = k * q.d;
      *db = k * q.b;
    };
    if constexpr (ChargeModel) {
      branch(kMosStateGdCharge, caps.gd, &r.iqgd, &r.cgdVgs, &r.cgdVds, &r.cgdVbs);
      branch(kMosStateGsCharge, caps.gs, &r.iqgs, &r.cgsVgs, &r.cgsVds, &r.cgsVbs);
      branch(kMosStateGbCharge, caps.gb, &r.iqgb, &r.cgbVgs, &r.cgbVds, &r.cgbVbs);
    } else {
      // The seeds spell out the branch voltage: 1, -1, 0 stands for Vgs - Vds. The two calls below
      // likewise use Vgs and Vgs - Vbs.
      meyer(kMosStateGdMeyer, kMosStateGdCharge, caps.gd, r.vgd, T(1), T(-1), T(0), &r.iqgd, &r.cgdVgs,
            &r.cgdVds, &r.cgdVbs);
      meyer(kMosStateGsMeyer, kMosStateGsCharge, caps.gs, r.vgs, T(1), T(0), T(0), &r.iqgs, &r.cgsVgs,
            &r.cgsVds, &r.cgsVbs);
      meyer(kMosStateGbMeyer, kMosStateGbCharge, caps.gb, r.vgs - r.vbs, T(1), T(0), T(-1), &r.iqgb, &r.cgbVgs,
            &r.cgbVds, &r.cgbVbs);
    }
    r.iqbd = integrate(kMosStateBdCharge, qbd);
    // qbdB and qbdD already contain the polarity factor, so only m and ag0 are applied, unlike the
    // gate charges, which need mts.
    r.cbdVbs = ag0 * m * qbdB;
    r.cbdVds = ag0 * m * qbdD;
    r.iqbs = integrate(kMosStateBsCharge, qbs);
    r.capbs = ag0 * m * qbsB;
    // Same rule as for the static currents above. When currentsAlone holds, the E values are 0 and
    // the current is stamped as it is.
    const auto companion = [&](T i, T cg, T cd, T cb) {
      return currentsAlone ? i : i - cg * Egs - cd * Eds - cb * Ebs;
    };
    // The right-hand side terms must use the same derivatives that reach the matrix through r, or
    // the linearised current would not match at the evaluated voltages.
    between(d.gatePrimeRhs, d.drainPrimeRhs, companion(r.iqgd, r.cgdVgs, r.cgdVds, r.cgdVbs));
    between(d.gatePrimeRhs, d.sourcePrimeRhs, companion(r.iqgs, r.cgsVgs, r.cgsVds, r.cgsVbs));
    between(d.gatePrimeRhs, d.bulkPrimeRhs, companion(r.iqgb, r.cgbVgs, r.cgbVds, r.cgbVbs));
    between(d.bulkPrimeRhs, d.drainPrimeRhs, companion(r.iqbd, T(0), r.cbdVds, r.cbdVbs));
    between(d.bulkPrimeRhs, d.sourcePrimeRhs, companion(r.iqbs, T(0), T(0), r.capbs));
  }

  // 8. The operating point of a run that uses initial conditions is its
  // first accepted point.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::memcpy(state1 + base, state0 + base,
                sizeof(double) * (ChargeModel ? (kDouble ? kMosChargeModelDoubleStates : kMosChargeModelWideStates)
                                              : (kDouble ? kMosDoubleStates : kMosWideStates)));

  // 9. The matrix, summed in the cells' precision.
  Mos3CellSum<Cell> sums[kMos3CellCount];
  // The sums are formed in Cell, so the double load adds its terms in 80 bits before anything
  // reaches the matrix.
  mos3CellSums<Cell>(r, sums);
  Cell* const* e = V::cells(circuit, d, instance->loadPartition);
  for (int k = 0; k < kMos3CellCount; ++k)
    *e[k] += M * (sums[k].conductance + sums[k].charge);
  // Stored last because von and the channel charges of the previous evaluation are read from the
  // instance further up.
  storeResults(r, d);
  return OK;
}

} // namespace

// The six entry points differ only in the precision and the charge-model flag they select. The
// integer and descriptor arguments are unused.
int MOS3_DC_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos3<double, false>(circuit, instance);
}
int MOS3_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos3<Real80, false>(circuit, instance);
}
int MOS3_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos3<Quad, false>(circuit, instance);
}
// The charge-model entries select the other gate-charge branch at compile time and with it the
// larger set of state counts, which must match what the variant's assignStates reserves.
int MOS3_DC_YC_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos3<double, true>(circuit, instance);
}
int MOS3_DC_YC_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos3<Real80, true>(circuit, instance);
}
int MOS3_DC_YC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos3<Quad, true>(circuit, instance);
}
