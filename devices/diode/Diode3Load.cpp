// The geometric diode's load: one template over the precision of its
// arithmetic (double, 80-bit, binary128). The junction equations work per unit
// of effective area; the load scales currents, conductances and charges by
// the effective area times "mult".
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/diode/Diode3.h"
#include "devices/diode/JunctionDiodeLoad.h"
#include "devices/junction/JunctionVoltageLimit.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;
constexpr double kExp50 = 5.18470552858707e21; // where the tunnelling exponential turns linear

template <class T> struct Point {
  T value;
  T slope;
};

// Newton-step limiting: the forward rule above the critical voltage, and in
// breakdown the same rule on the voltage beyond the breakdown voltage.
template <class T> T limitJunction(const DIODE3_instance& d, T vd, double vold, bool* limited) {
  const double bv = d.bvT;
  if (bv == 0 || vd >= T(std::min(10 * d.vte - bv, 0.0)))
    return limitJunctionStep(vd, vold, d.vte, d.vcrit, limited);
  const T beyond = -(vd + bv);
  const T limitedBeyond = limitJunctionStep(beyond, -(vold + bv), d.vte, std::max(d.vcritBV, 0.0), limited);
  return *limited ? T(-(limitedBeyond + bv)) : vd;
}

// Junction current and conductance per unit area: diffusion with gmin, and in
// the reverse region breakdown and tunnelling.
template <class T> Point<T> diodeCurrent(const DIODE3_instance& d, const DIODE3_model& model, T vd, double gmin) {
  const T vte = d.vte;
  const T gminArea = T(gmin / d.aEff);
  T cd = vd * gminArea - d.isPos;
  T gd = gminArea;
  if (vd >= T(-10 * d.vte)) {
    const T e = prec::exp(vd / vte);
    cd += d.isPos * e;
    gd += d.isPos * e / vte;
    return {cd, gd};
  }
  if (d.bvT != 0 && -(vd + d.bvT) >= T(-30 * d.vte)) {
    const T eb = d.isT * prec::exp(-(vd + d.bvT) / vte);
    cd -= eb;
    gd += eb / vte;
  }
  if (d.jtunT > 0) {
    const double vtun = d.vt * model.ntun;
    const T x = -vd / T(vtun);
    if (x < 50) {
      const T e = prec::exp(x);
      cd -= d.jtunT * (e - 1);
      gd += d.jtunT * e / vtun;
    } else {
      cd += d.jtunT + d.jtunT * (vd / T(vtun) + 49) * kExp50;
      gd += d.jtunT * kExp50 / vtun;
    }
  }
  return {cd, gd};
}

// The depletion charge and capacitance below the switch point, of potential
// P, zero-bias capacitance C and grading g at K = 1 - v / P.
template <class T> Point<T> depletion(double P, double C, double g, T k) {
  if (g == 0.5) {
    const T s = prec::sqrt(k);
    return {2 * P * C * (1 - s), C / s};
  }
  if (g == 1)
    return {-P * C * prec::log(k), C / k};
  const T x = prec::pow(k, T(-g));
  return {P * C * (1 - k * x) / (1 - g), C * x};
}

// Area and sidewall charge with their capacitances, per unit area; the area
// part carries the transit-time charge tt I except in the forward branch of
// the second depletion equation.
template <class T> Point<T> junctionCharge(const DIODE3_instance& d, const DIODE3_model& model, T vd, T current,
                                           T conductance, T* areaCharge, T* sidewallCharge) {
  const double tt = model.tt;
  Point<T> area, sidewall;
  if (model.dcap != 1 && vd >= 0) {
    area = {vd * d.cjT * (1 + model.mj * vd / (2 * d.pbT)), d.cjT * (1 + model.mj * vd / d.pbT)};
    sidewall = {vd * d.cjswT * (1 + model.mjsw * vd / (2 * d.phpT)), d.cjswT * (1 + model.mjsw * vd / d.phpT)};
  } else {
    if (model.dcap == 1 && vd >= T(d.fcPb)) {
      const T fcPb = d.fcPb;
      const T c = d.cjT / model.f2;
      area = {d.cjT * d.f1T + c * ((vd - fcPb) * model.f3 + T(model.mj / (2 * d.pbT)) * (vd * vd - fcPb * fcPb)),
              c * (model.f3 + vd * model.mj / d.pbT)};
    } else {
      area = depletion<T>(d.pbT, d.cjT, model.mj, 1 - vd / T(d.pbT));
    }
    area.value += current * tt;
    area.slope += conductance * tt;
    if (model.dcap == 1 && vd >= T(d.fcsPhp)) {
      const T fcsPhp = d.fcsPhp;
      const T c = d.cjswT / model.f2sw;
      sidewall = {d.cjswT * d.f1swT +
                      c * ((vd - fcsPhp) * model.f3sw + T(model.mjsw / (2 * d.phpT)) * (vd * vd - fcsPhp * fcsPhp)),
                  c * (model.f3sw + vd * model.mjsw / d.phpT)};
    } else {
      sidewall = depletion<T>(d.phpT, d.cjswT, model.mjsw, 1 - vd / T(d.phpT));
    }
  }
  *areaCharge = area.value;
  *sidewallCharge = sidewall.value;
  return {area.value + sidewall.value, area.slope + sidewall.slope};
}

template <class T> int loadDiode3(Circuit* circuit, DEVinstance* instance) {
  using V = JunctionDiodeVectors<T, DIODE3_instance>;
  using Cell = typename V::Cell;
  constexpr bool wide = !std::is_same_v<T, double>;
  DIODE3_instance& d = diode3Instance(instance);
  const DIODE3_model& model = diode3Model(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  double* state2 = circuit->states[2];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);

  d.currentsValid = 0;
  const T xf = circuit->previousSteps[1] != 0 ? T(circuit->timeStep) / T(circuit->previousSteps[1]) : T(1);
  const T vdActual = static_cast<T>(x[d.innerNode] - x[d.negNode]);
  const T vrs = incremental ? static_cast<T>(x[d.posNode] - x[d.innerNode]) : T(0);

  // The junction voltage of this load; `changed` when it is not the iterate's.
  T vd;
  bool changed = true;
  if ((mode & initFix) && d.off) {
    vd = 0;
  } else if (mode & initJunction) {
    vd = d.vInit;
  } else if ((mode & initTransient) && (mode & modeUseIc)) {
    vd = d.ic;
  } else {
    const bool predicted = (mode & (initTransient | initPredict)) != 0;
    const double* previous = predicted ? state1 : state0;
    const T vnew =
        predicted ? (1 + xf) * state1[w + kDiode3StateVoltage] - xf * state2[w + kDiode3StateVoltage] : vdActual;
    bool limited = false;
    vd = limitJunction(d, vnew, previous[w + kDiode3StateVoltage], &limited);
    if (limited) {
      circuit->nonConvergedCount += 1;
      if (circuit->reportConvergenceFailures)
        devif_ReportConvFail(circuit, instance->ext, nullptr, 1);
    }
    changed = predicted || limited;
  }
  state0[w + kDiode3StateVoltage] = static_cast<double>(vd);

  const Point<T> diffusion = diodeCurrent(d, model, vd, circuit->gmin);
  const T cd = diffusion.value, gd = diffusion.slope;
  // High injection: the current rolls off above the knee current of its
  // direction.
  T kq = 1, dq = 0;
  if (cd > 0 && model.ikf > 0) {
    const T root = prec::sqrt(cd / model.ikf);
    kq = 1 / (1 + root);
    dq = -0.5 * gd / (model.ikf * root * (1 + root) * (1 + root));
  } else if (cd < 0 && model.ikr > 0) {
    const T root = prec::sqrt(-cd / model.ikr);
    kq = 1 / (1 + root);
    dq = 0.5 * gd / (model.ikr * root * (1 + root) * (1 + root));
  }
  // Recombination in the depletion region.
  T irec = 0, grec = 0;
  if (model.isr > 0) {
    const T s = 1 - vd / T(d.pbT);
    const T f = s * s + T(0.005);
    const T l = prec::pow(f, T(model.mj / 2));
    const T isr = d.isrT;
    if (vd >= T(-10 * d.vtr)) {
      const T e = prec::exp(vd / T(d.vtr));
      irec = isr * (e - 1) * l;
      grec = isr * e * l / d.vtr - isr * (e - 1) * l * model.mj * s / (d.pbT * f);
    } else {
      irec = -isr * l;
      grec = isr * l * model.mj * s / (d.pbT * f);
    }
  }
  const T current = irec + cd * kq;
  const T conductance = gd * kq + cd * dq + grec;

  const bool dcModes = (mode & kDcModes) != 0;
  T qA = d.qA, qS = d.qS, ctot = 0, qtot = 0;
  if (!dcModes || (mode & initSmallSignal)) {
    const Point<T> charge = junctionCharge(d, model, vd, current, conductance, &qA, &qS);
    qtot = charge.value;
    ctot = charge.slope;
  } else if (wide) {
    qA = qS = 0;
  }

  const T scale = T(d.aEff * d.mult);
  const Cell M = static_cast<Cell>(instance->multiplier);
  const T cds = current * scale, gds = conductance * scale;
  T gspr = 0, irs = 0;
  if (model.rs != 0) {
    gspr = d.gsT * scale;
    irs = gspr * vrs;
    if (incremental)
      stampCurrent(rhs, d.posRhs, d.innerRhs, M * static_cast<Cell>(irs));
  }
  // A current from P' through the junction to N: its Norton source, or its
  // residual under incremental iteration.
  const auto throughJunction = [&](T i, T g) {
    const T source = !incremental ? i - g * vd : changed ? i - g * (vd - vdActual) : i;
    stampCurrent(rhs, d.innerRhs, d.negRhs, M * static_cast<Cell>(source));
  };
  throughJunction(cds, gds);

  const JunctionDiodeCharge<T> charge = integrateJunctionCharge<T>(
      circuit, mode, instance, w + kDiode3StateCharge, wide ? 8 : 5, dcModes, qtot * scale, ctot * scale,
      throughJunction);
  const T cv = charge.capacitance, icap = charge.current;

  stampJunctionDiode<Cell>(d, V::cells(circuit, d, instance->loadPartition), M * static_cast<Cell>(gspr),
                           M * static_cast<Cell>(gds + cv));

  d.gspr = static_cast<double>(gspr);
  d.irs = static_cast<double>(irs);
  d.gds = static_cast<double>(gds);
  d.cds = static_cast<double>(cds);
  d.cv = static_cast<double>(cv);
  d.icap = static_cast<double>(icap);
  d.junction = static_cast<double>(current);
  d.qA = static_cast<double>(qA);
  d.qS = static_cast<double>(qS);
  return OK;
}

} // namespace

int DIODE3_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadDiode3<double>(circuit, instance);
}
int DIODE3_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadDiode3<Real80>(circuit, instance);
}
int DIODE3_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadDiode3<Quad>(circuit, instance);
}
