// The JFET's load: one template over the precision of its arithmetic (double,
// 80-bit, binary128). The double and 80-bit loads stamp the 80-bit cells, the
// binary128 load the binary128 cells, looked up once after each binding.
// The equations work on device-polarity voltages (polarity times the node
// differences), so that both channel types are evaluated as n-channel; every
// derivative is taken by the circuit-polarity voltages vgs and vgd.
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/jfet/Jfet.h"
#include "devices/junction/JunctionVoltageLimit.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"

namespace {

// Evaluates one JFET at the present iteration and adds its linearised currents to the right-hand
// side and its conductances to the matrix. The three entry points at the end only choose the
// arithmetic type for loadJfet, which picks the junction voltages, calls gateJunction and
// depletion for each junction, adds the channel and impact ionisation currents, integrates the
// charges and stamps the result. Between iterations and time points the junction voltages and
// charges live in the circuit's state vectors. What the readbacks need is copied into the instance
// at the end, as double.
constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

template <class T> struct JfetVectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, JFET2_instance& j, int) { return j.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct JfetVectors<Quad> {
  using Cell = Quad;
  // The cells are looked up on the first call after a binding, not during the binding itself.
  // jfetEntryNodes must fill the rows in the order of the jfet entry indices, since loadJfet
  // addresses the cells by those indices.
  static Quad* const* cells(Circuit* circuit, JFET2_instance& j, int core) {
    bindQuadCellsOnce(j.quadElementsBound, [&] {
      int rows[jfetEntryCount][2];
      jfetEntryNodes(j, rows);
      for (int k = 0; k < jfetEntryCount; ++k)
        j.quadElements[k] = devif_FindElementMP(circuit, rows[k][0], rows[k][1], core);
    });
    return j.quadElements;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// A current and its derivatives by vgs and vgd.
template <class T> struct Branch {
  T i;
  T dgs;
  T dgd;
};

// A gate junction at device-polarity voltage v: diffusion current, plus the
// recombination current when "isr" is in use, else gmin in parallel (gmin
// after the scaling by mult and area).
template <class T> Branch<T> gateJunction(const JFET2_instance& j, const JFET2_model& model, T v, double p,
                                          double gmin) {
  // Because v is polarity times the circuit voltage, each derivative by the circuit voltage
  // carries one factor p.
  const T e = prec::exp(v / T(j.nVt));
  T i = j.isT * (e - 1);
  T g = j.isT * e * p / j.nVt;
  if (j.isrT > 0) {
    const T t = 1 - v / T(j.pbT);
    // The added 0.005 keeps the base of the power above zero when v reaches pbT and t becomes 0.
    // With m = 0.5, f is then 0.005 to the power 0.25, about 0.27.
    const T k = t * t + T(0.005);
    const T f = prec::pow(k, T(model.m * 0.5));
    const T x = prec::exp(v / T(j.nrVt));
    i += f * j.isrT * (x - 1);
    g += (x - 1) * (-model.m * t * p * f / (k * j.pbT)) * j.isrT + f * j.isrT * x * p / j.nrVt;
  } else {
    // The caller multiplies the whole junction current by the load scale, so gmin is divided by
    // mult and area beforehand to stay the same for a device of any size.
    const T gj = T(gmin / (j.mult * j.area));
    i += v * gj;
    g += p * gj;
  }
  // One junction depends on one voltage, so the same derivative fills both places and the caller
  // takes the one that applies.
  return {i, g, g};
}

// Depletion charge and capacitance (by the circuit-polarity voltage) of a gate
// junction of zero-bias capacitance c0, continued linearly above fc pb.
template <class T> Branch<T> depletion(const JFET2_instance& j, const JFET2_model& model, T v, double c0,
                                       double p) {
  // Callers read the capacitance from dgs for both junctions; dgd is not used. Example with p = 1,
  // m = 0.5, pb = 1, c0 = 1 pF and v = -3: t is 4, w is 2, the charge is -2 pC and the capacitance
  // 0.5 pF.
  const double pb = j.pbT, m = model.m;
  if (v > T(model.fc * pb)) {
    const T fcPb = j.fcPbT;
    const T q = c0 * (((v * v - fcPb * fcPb) * T(m / (2 * pb)) + (v - fcPb) * model.capF3) / model.capF2 + j.capF1T);
    const T c = p * c0 * (v * m / pb + model.capF3) / model.capF2;
    return {q, c, c};
  }
  // Here t is at least 1 - fc, so the logarithm and the power get a positive argument as long as
  // fc is below 1.
  const T t = 1 - v / T(pb);
  // The general formula divides by 1 - m, so m = 1 needs its own integral, the logarithm.
  if (m == 1)
    return {-c0 * pb * prec::log(t), p * c0 / t, 0};
  const T w = prec::pow(t, T(1 - m));
  return {c0 * pb * (1 - w) / (1 - m), p * c0 * w / t, 0};
}

template <class T> int loadJfet(Circuit* circuit, DEVinstance* instance) {
  using V = JfetVectors<T>;
  using Cell = typename V::Cell;
  constexpr bool wide = !std::is_same_v<T, double>;
  JFET2_instance& j = jfetInstance(instance);
  const JFET2_model& model = jfetModel(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  double* state2 = circuit->states[2];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  const double p = model.polarity;
  const double S = j.loadScale;

  // Makes the next current readback rebuild its cached values from this load.
  j.dcAskValid = 0;
  // Step ratio for the linear prediction below. Without an earlier step the ratio is 1, which
  // avoids a division by zero.
  const T xf = circuit->previousSteps[1] != 0 ? T(circuit->timeStep) / T(circuit->previousSteps[1]) : T(1);
  const int G = j.gateNode, D = j.drainNode, Sn = j.sourceNode, Dp = j.drainPrimeNode, Sp = j.sourcePrimeNode;
  const T vgdSol = static_cast<T>(x[G] - x[Dp]);
  const T vgsSol = static_cast<T>(x[G] - x[Sp]);
  // The series resistors are linear, so in the Norton form their conductance stamps are enough and
  // no voltage drop is needed.
  const T vRs = incremental ? static_cast<T>(x[Sn] - x[Sp]) : T(0);
  const T vRd = incremental ? static_cast<T>(x[D] - x[Dp]) : T(0);

  // Limits a circuit-polarity junction voltage against the device-polarity
  // old value; each limited junction counts as not converged.
  bool limited = true;
  const auto limit = [&](T v, double vold) {
    bool applied = false;
    // Multiplying by p turns the voltage to device polarity and multiplying again on return turns
    // it back, which relies on p being 1 or -1.
    const T vnew = limitJunctionStep(T(p * v), vold, j.vt, j.vcrit, &applied);
    if (!applied)
      return v;
    limited = true;
    circuit->nonConvergedCount += 1;
    if (circuit->reportConvergenceFailures)
      devif_ReportConvFail(circuit, instance->ext, nullptr, 1);
    return T(p * vnew);
  };

  T vgd, vgs;
  if ((mode & initFix) && j.off) {
    vgd = vgs = 0;
  } else if (mode & initJunction) {
    // Gives -1 V in device polarity on both junctions for either channel type, since p times -p is
    // -1; the drain-source voltage starts at 0.
    vgd = vgs = T(-p);
  } else if ((mode & initTransient) && (mode & modeUseIc)) {
    vgs = j.icvgs;
    vgd = T(j.icvgs) - T(j.icvds);
  } else if (mode & (initTransient | initPredict)) {
    // Extends the line through the last two accepted points. With a step twice the previous one,
    // xf is 2, and 0.5 V followed by 0.6 V predicts 3 * 0.6 - 2 * 0.5 = 0.8 V.
    vgd = (1 + xf) * state1[w + kJfetStateVgd] - xf * state2[w + kJfetStateVgd];
    vgs = (1 + xf) * state1[w + kJfetStateVgs] - xf * state2[w + kJfetStateVgs];
    vgd = limit(vgd, p * state1[w + kJfetStateVgd]);
    vgs = limit(vgs, p * state1[w + kJfetStateVgs]);
  } else {
    limited = false;
    vgd = limit(vgdSol, p * state0[w + kJfetStateVgd]);
    vgs = limit(vgsSol, p * state0[w + kJfetStateVgs]);
  }
  // Stored after limiting and in circuit polarity; the next iteration multiplies by p before it
  // limits against these values.
  state0[w + kJfetStateVgd] = static_cast<double>(vgd);
  state0[w + kJfetStateVgs] = static_cast<double>(vgs);

  const T vgsD = p * vgs, vgdD = p * vgd, vdsD = vgsD - vgdD;
  const Branch<T> js = gateJunction(j, model, vgsD, p, circuit->gmin);
  const Branch<T> jd = gateJunction(j, model, vgdD, p, circuit->gmin);

  // The channel current (device polarity) and its derivatives.
  const double beta = j.betaT, lambda = model.lambda, vto = j.vtoT;
  T cdrain = 0, dgs = 0, dgd = 0;
  T ii = 0, iigs = 0, iigd = 0; // impact ionisation
  const bool normal = vdsD > 0;
  // With the drain-source voltage at or below zero, drain and source swap roles and the gate-drain
  // voltage controls the channel. Example with vto = -2, vgs = 0, vgd = -3: vds is 3 and vgst is
  // 2, so the channel is saturated. With beta 1e-4 and lambda 0, cdrain is then 4e-4.
  const T vgst = normal ? vgsD - vto : vgdD - vto;
  const bool saturated = vgst > 0 && (normal ? vgst < vdsD : vgst < -vdsD);
  if (vgst > 0 && normal) {
    const T b = beta * (1 + lambda * vdsD);
    if (saturated) {
      cdrain = b * vgst * vgst;
      dgs = p * (2 * b * vgst + beta * lambda * vgst * vgst);
      dgd = -p * beta * lambda * vgst * vgst;
    } else {
      cdrain = b * vdsD * (2 * vgst - vdsD);
      const T gds = (beta * lambda * vdsD + b) * (2 * vgst - vdsD) - b * vdsD;
      dgd = -p * gds;
      dgs = p * (gds + 2 * b * vdsD);
    }
  } else if (vgst > 0) {
    // Here vdsD is zero or negative, so the minus sign makes lambda raise the current just as in
    // normal mode. Both branches leave cdrain positive or zero; its direction is applied when idr
    // is formed.
    const T b = beta * (1 - lambda * vdsD);
    if (saturated) {
      cdrain = b * vgst * vgst;
      dgd = p * (2 * b * vgst + beta * lambda * vgst * vgst);
      dgs = -p * beta * lambda * vgst * vgst;
    } else {
      cdrain = -(2 * vgst + vdsD) * vdsD * b;
      dgs = p * ((beta * lambda * vdsD - b) * (2 * vgst + vdsD) - b * vdsD);
      dgd = p * ((2 * vgst + vdsD) * (b - beta * lambda * vdsD) - b * vdsD);
    }
  }
  // Impact ionisation in saturation: a gate current into the drain (normal
  // mode) or the source (inverse mode) that grows with the voltage beyond
  // the saturation voltage, vdif.
  if (saturated && model.alpha != 0) {
    const double alpha = model.alpha, vk = model.vk;
    // Saturation guarantees that vdif is above zero, so the divisions by it are defined. In normal
    // mode it reduces to vto - vgdD, so vgs acts on ii only through cdrain; in inverse mode the
    // two voltages change places.
    const T vdif = normal ? vdsD - vgst : -vdsD - vgst;
    const T e = prec::exp(-vk / vdif);
    ii = alpha * vdif * cdrain * e;
    const T byVdif = e * (alpha * vdif * (normal ? dgd : dgs) - p * alpha * cdrain) - p * vk * ii / (vdif * vdif);
    if (normal) {
      iigs = alpha * vdif * e * dgs;
      iigd = byVdif;
    } else {
      iigs = byVdif;
      iigd = alpha * vdif * e * dgd;
    }
  }
  T ig, gGs, gGd, idr, dGs, dGd;
  if (normal) {
    ig = js.i + (jd.i - ii);
    // The ionisation current enters the drain current in normal mode only. In inverse mode it
    // belongs to the source side, so the drain sees just the channel and its own junction.
    idr = cdrain - (jd.i - ii);
    dGs = dgs + iigs;
    dGd = dgd - (jd.dgd - iigd);
  } else {
    ig = (js.i - ii) + jd.i;
    idr = -(cdrain + jd.i);
    dGs = -dgs;
    dGd = -(jd.dgd + dgd);
  }
  gGs = js.dgs - iigs;
  gGd = jd.dgd - iigd;

  const bool dcModes = (mode & kDcModes) != 0;
  // A DC load skips the charges unless it prepares a small-signal analysis, which needs the
  // capacitances at the operating point.
  const bool charges = !dcModes || (mode & initSmallSignal);
  T qgs = j.qgs, qgd = j.qgd, capgs = 0, capgd = 0;
  if (charges) {
    const Branch<T> s = depletion(j, model, vgsD, j.cgsT, p);
    const Branch<T> dd = depletion(j, model, vgdD, j.cgdT, p);
    qgs = s.i;
    capgs = s.dgs;
    qgd = dd.i;
    capgd = dd.dgs;
  } else if (wide) {
    qgs = qgd = 0;
  }

  const T cd = S * idr, gdgd = S * dGd, gdgs = S * dGs;
  const T cg = S * ig, ggd = S * gGd, ggs = S * gGs;
  const Cell M = static_cast<Cell>(instance->multiplier);
  const double scale = j.mult * j.area;
  T gspr = 0, irs = 0, gdpr = 0, ird = 0;
  if (model.rs != 0) {
    gspr = T(scale / model.rs);
    irs = vRs * scale / model.rs;
    if (incremental) {
      rhs[j.sourceRhs] -= M * static_cast<Cell>(irs);
      rhs[j.sourcePrimeRhs] += M * static_cast<Cell>(irs);
    }
  }
  if (model.rd != 0) {
    gdpr = T(scale / model.rd);
    ird = vRd * scale / model.rd;
    if (incremental) {
      rhs[j.drainRhs] -= M * static_cast<Cell>(ird);
      rhs[j.drainPrimeRhs] += M * static_cast<Cell>(ird);
    }
  }

  // A current leaving node a into the device and entering b, with its
  // derivatives by vgd and vgs: its Norton source, or under incremental
  // iteration its residual.
  const auto through = [&](int a, int b, T current, T byVgd, T byVgs) {
    T source = current;
    if (!incremental)
      source -= byVgd * vgd + byVgs * vgs;
    else if (limited)
      source -= byVgd * (vgd - vgdSol) + byVgs * (vgs - vgsSol);
    rhs[a] -= M * static_cast<Cell>(source);
    rhs[b] += M * static_cast<Cell>(source);
  };
  through(j.drainPrimeRhs, j.sourcePrimeRhs, cd, gdgd, gdgs);
  through(j.gateRhs, j.sourcePrimeRhs, cg, ggd, ggs);

  T gcgs = 0, cqgs = 0, gcgd = 0, cqgd = 0;
  if (mode & initSmallSignal) {
    // Holds the bare scaled capacitance, without the integration coefficient, because the AC
    // current readback multiplies it by the angular frequency itself.
    gcgd = capgd * S;
    gcgs = capgs * S;
  } else if (!dcModes) {
    constexpr int qgsSlot = wide ? kJfetStateQgsWide : kJfetStateQgsDouble;
    const T ag0 = static_cast<T>(circuit->integCoeffs[0]);
    const auto integrate = [&](int slot, T charge) {
      writeState<T>(state0, w + slot, S * charge);
      // On the first transient step the previous charge is set equal to the present one, so the
      // integration starts without a false jump. Both writes must come before integrateState.
      if (mode & initTransient)
        writeState<T>(state1, w + slot, S * charge);
      integrateState<T>(circuit, w + slot, nullptr);
      // The integrated current lies directly behind the charge, one charge width further on, so
      // the distance depends on the precision.
      return readState<T>(state0, w + slot + kStateSlots<T>);
    };
    cqgd = integrate(kJfetStateQgd, qgd);
    gcgd = ag0 * capgd * S;
    cqgs = integrate(qgsSlot, qgs);
    gcgs = ag0 * capgs * S;
    through(j.gateRhs, j.drainPrimeRhs, cqgd, gcgd, T(0));
    through(j.gateRhs, j.sourcePrimeRhs, cqgs, T(0), gcgs);
  }
  if ((mode & modeTransientOp) && (mode & modeUseIc)) {
    constexpr int slots = wide ? kJfetStateSlotsWide : kJfetStateSlotsDouble;
    // The length must fit the layout of this precision, or the wide charges would be copied only
    // in part.
    std::memcpy(state1 + w, state0 + w, sizeof(double) * slots);
  }

  Cell* const* e = V::cells(circuit, j, instance->loadPartition);
  const auto add = [&](int entry, T value) { *e[entry] += M * static_cast<Cell>(value); };
  // Entries are named row first, then column. The values stamped in each column add up to zero, as
  // do those in each row, which is a quick check after changing a term.
  add(jfetDpSp, -gdgs);
  add(jfetSpDp, gdgd + ggd);
  add(jfetDDp, -gdpr);
  add(jfetDpD, -gdpr);
  add(jfetDD, gdpr);
  add(jfetSSp, -gspr);
  add(jfetSpS, -gspr);
  add(jfetSS, gspr);
  add(jfetSpSp, gcgs + gspr + gdgs + ggs);
  add(jfetGSp, -(gcgs + ggs));
  add(jfetSpG, -(gcgs + gdgd + gdgs + ggd + ggs));
  add(jfetDpDp, gcgd + gdpr - gdgd);
  add(jfetGDp, -(gcgd + ggd));
  add(jfetDpG, gdgd - gcgd + gdgs);
  add(jfetGG, gcgd + gcgs + ggd + ggs);

  const auto store = [](T value) { return static_cast<double>(value); };
  // These values leave out the instance multiplier, which was applied only while stamping;
  // askTerminalCurrent applies it again for its own results.
  j.ggs = store(ggs);
  j.ggd = store(ggd);
  j.cg = store(cg);
  j.gdgs = store(gdgs);
  j.gdgd = store(gdgd);
  j.cd = store(cd);
  j.gdpr = store(gdpr);
  j.ird = store(ird);
  j.gspr = store(gspr);
  j.irs = store(irs);
  j.gcgs = store(gcgs);
  j.cqgs = store(cqgs);
  j.gcgd = store(gcgd);
  j.cqgd = store(cqgd);
  j.vgsDev = store(vgsD);
  j.vgdDev = store(vgdD);
  j.vdsDev = store(vdsD);
  j.cdrain = store(cdrain);
  j.qgs = store(qgs);
  j.qgd = store(qgd);
  // Moving the gate alone shifts vgs and vgd together, so the sum is the derivative of cdrain by
  // the gate voltage. With beta 1e-4, lambda 0, vgst 2 and vds 1 it is 4e-4 - 2e-4 = 2e-4.
  j.gmDev = store(dgs + dgd);
  // A limited junction is not an error: it shows only in nonConvergedCount.
  return OK;
}

} // namespace

int JFET2_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadJfet<double>(circuit, instance);
}
int JFET2_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadJfet<Real80>(circuit, instance);
}
int JFET2_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadJfet<Quad>(circuit, instance);
}
