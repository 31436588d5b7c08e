// The level-3 device equations over any precision: the channel current with
// its threshold, saturation voltage, channel-length modulation and weak
// inversion; the Meyer gate capacitances; the bulk junctions' currents and
// depletion charges. Every quantity carries its exact derivatives by the
// internal gate-source, drain-source and bulk-source voltages.
#pragma once

#include "kernel/Precision.h"
#include "devices/mos3/Mos3.h"

// A value with its derivatives by Vgs, Vds and Vbs.
template <class T> struct Mos3Dual {
  // The zero defaults make D{} the constant 0, which the equations use for a cut-off current and
  // for capacitances that are switched off.
  T v{}, g{}, d{}, b{};
};

template <class T> Mos3Dual<T> mos3Constant(T v) { return {v, T(0), T(0), T(0)}; }
template <class T> Mos3Dual<T> operator+(const Mos3Dual<T>& x, const Mos3Dual<T>& y) {
  return {x.v + y.v, x.g + y.g, x.d + y.d, x.b + y.b};
}
template <class T> Mos3Dual<T> operator-(const Mos3Dual<T>& x, const Mos3Dual<T>& y) {
  return {x.v - y.v, x.g - y.g, x.d - y.d, x.b - y.b};
}
template <class T> Mos3Dual<T> operator-(const Mos3Dual<T>& x) { return {-x.v, -x.g, -x.d, -x.b}; }
// Product rule in each derivative. Both factors must be differentiated by the same three voltages.
template <class T> Mos3Dual<T> operator*(const Mos3Dual<T>& x, const Mos3Dual<T>& y) {
  return {x.v * y.v, x.g * y.v + x.v * y.g, x.d * y.v + x.v * y.d, x.b * y.v + x.v * y.b};
}
template <class T> Mos3Dual<T> operator*(T k, const Mos3Dual<T>& x) { return {k * x.v, k * x.g, k * x.d, k * x.b}; }
template <class T> Mos3Dual<T> operator+(T k, const Mos3Dual<T>& x) { return {k + x.v, x.g, x.d, x.b}; }
// Since d(1/x) = -dx / x², the factor r2 is shared by the three derivatives. x.v must not be 0.
template <class T> Mos3Dual<T> mos3Inverse(const Mos3Dual<T>& x) {
  const T r = T(1) / x.v;
  const T r2 = -r * r;
  return {r, r2 * x.g, r2 * x.d, r2 * x.b};
}
// Uses (x' - q y') / y, which equals the usual quotient rule but reuses the quotient q and needs
// no y².
template <class T> Mos3Dual<T> operator/(const Mos3Dual<T>& x, const Mos3Dual<T>& y) {
  const T q = x.v / y.v;
  return {q, (x.g - q * y.g) / y.v, (x.d - q * y.d) / y.v, (x.b - q * y.b) / y.v};
}
// The derivatives divide by the root, so x.v has to be above 0 and not just non-negative. Callers
// that can reach 0 branch around it.
template <class T> Mos3Dual<T> mos3Sqrt(const Mos3Dual<T>& x) {
  const T s = prec::sqrt(x.v);
  const T h = T(0.5) / s;
  return {s, h * x.g, h * x.d, h * x.b};
}
template <class T> Mos3Dual<T> mos3Exp(const Mos3Dual<T>& x) {
  const T e = prec::exp(x.v);
  return {e, e * x.g, e * x.d, e * x.b};
}

// The channel of the oriented device (source and drain interchanged when
// vds < 0): the voltages of its frame, threshold, saturation voltage and
// current.
template <class T> struct Mos3Channel {
  // 1 when vds >= 0 and -1 when source and drain are interchanged. Multiplying by it turns the
  // oriented current back into the device's own direction.
  T mode;
  // The values are in device polarity, but their derivatives are by the node-space voltages and so
  // already contain the factor type.
  Mos3Dual<T> vgsM, vbsM, vdsM;
  Mos3Dual<T> von, vdsat, ids;
};

// The channel current at device-polarity voltages.
template <class T> Mos3Channel<T> mos3DrainCurrent(const MOS3_instance& d, const MOS3_model& model, T vgs, T vds, T vbs) {
  using D = Mos3Dual<T>;
  const T type = static_cast<T>(model.type);
  // Starts with everything at zero, so the early return at cut-off delivers zero current, zero
  // vdsat and zero derivatives.
  Mos3Channel<T> c{};
  const bool forward = vds >= 0;
  c.mode = forward ? T(1) : T(-1);
  // Interchanged, the drain serves as source, so the gate voltage is measured from it. For example
  // vgs = 1, vds = -2, vbs = -3 become vgsM = 3, vdsM = 2, vbsM = -1. The derivative by Vds
  // changes along with the value.
  c.vgsM = forward ? D{vgs, type, T(0), T(0)} : D{vgs - vds, type, -type, T(0)};
  c.vbsM = forward ? D{vbs, T(0), T(0), type} : D{vbs - vds, T(0), -type, type};
  const D& vbsM = c.vbsM;
  c.vdsM = {c.mode * vds, T(0), c.mode * type, T(0)};
  const T phi = static_cast<T>(d.tempPhi);
  D phibs, sqphbs;
  // phi - vbs would reach zero under forward bias and its root would fail. Above zero the root is
  // replaced by sqrt(phi) / (1 + vbs / (2 phi)), which stays positive and meets the other form at
  // vbs = 0 in both value and slope. With phi = 0.6 and vbs = 0.6, phibs is 0.6 / 2.25 = 0.267
  // instead of 0.
  if (vbsM.v <= 0) {
    phibs = mos3Constant(phi) - vbsM;
    sqphbs = mos3Sqrt(phibs);
  } else {
    sqphbs = mos3Inverse(T(1) + (T(0.5) / phi) * vbsM);
    sqphbs = prec::sqrt(phi) * sqphbs;
    phibs = sqphbs * sqphbs;
  }
  D fshort = mos3Constant(T(1));
  // With either parameter 0 the short-channel factor stays 1, which also avoids the division by
  // xj.
  if (model.xj != 0 && model.xd != 0) {
    const D wp = static_cast<T>(model.xd / model.xj) * sqphbs;
    const T dj = static_cast<T>(model.ld / model.xj);
    const T xl = static_cast<T>(model.xj * d.invEffLength);
    const D arga = (T(0.0631353) + dj) + (T(0.8013292) * wp - T(0.01110777) * (wp * wp));
    // Equals sqrt(1 - (wp / (1 + wp))²), written without the subtraction. For wp = 1 both give
    // 0.866.
    const D argb = mos3Sqrt(T(1) + T(2) * wp) / (T(1) + wp);
    fshort = mos3Constant(T(1)) - xl * (arga * argb - mos3Constant(dj));
  }
  const D gammaS = static_cast<T>(model.effGamma) * fshort;
  const T narrow = static_cast<T>(model.narrowFactor) / static_cast<T>(d.effWidth);
  const D fbody = T(0.5) * (gammaS / (T(2) * sqphbs)) + mos3Constant(narrow);
  const D onfbdy = mos3Inverse(T(1) + fbody);
  const D qbonco = gammaS * sqphbs + narrow * phibs;
  // The drain voltage lowers the threshold through staticFeedback, while qbonco adds the bulk
  // charge after the short-channel and narrow-width corrections.
  const D vth = mos3Constant(type * static_cast<T>(d.tempVbi)) - static_cast<T>(d.staticFeedback) * c.vdsM + qbonco;
  D xn{};
  const T vt = static_cast<T>(d.thermalVoltage);
  // With nfs set, conduction continues below threshold, so von is placed vt * xn above vth and no
  // cut-off return is taken. Without it von is vth itself, and xn stays 0.
  if (model.nfs != 0) {
    const T surface = static_cast<T>(model.nfs) * static_cast<T>(d.effWidth) * T(1.6021918000000002e-15) *
                      static_cast<T>(d.effLength) / static_cast<T>(d.oxideCap);
    xn = (T(1) + surface) + qbonco / (T(2) * phibs);
    c.von = vth + vt * xn;
  } else {
    c.von = vth;
    if (c.vgsM.v <= vth.v)
      return c; // cut off: no current, vdsat 0
  }
  // Below von the strong-inversion current is evaluated at von. The exponential at the end then
  // scales it down, so the current is continuous where vgs crosses von.
  const D vgsx = c.von.v < c.vgsM.v ? c.vgsM : c.von;
  const D fgate = mos3Inverse(T(1) + static_cast<T>(model.theta) * (vgsx - vth));
  const D ueff = static_cast<T>(d.tempMobility * 1e-4) * fgate;
  D onvdsc{};
  // The velocity limit makes vdsat smaller than both a and vdsc: a = 3 and vdsc = 4 give 3 + 4 - 5
  // = 2. For a very large vdsc it approaches a, the value used without a limit.
  if (model.vmax > 0) {
    const D vdsc = static_cast<T>(d.effLength * model.vmax) * mos3Inverse(ueff);
    const D a = (vgsx - vth) * onfbdy;
    const D b = mos3Sqrt(a * a + vdsc * vdsc);
    c.vdsat = vdsc + a - b;
    onvdsc = mos3Inverse(vdsc);
  } else {
    c.vdsat = (vgsx - vth) * onfbdy;
  }
  // Past saturation the drain voltage is held at vdsat, so from there on the current rises only
  // through the channel-length modulation below and the threshold's dependence on vds.
  const D vdse = c.vdsM.v > c.vdsat.v ? c.vdsat : c.vdsM;
  const D cdo = vgsx - vth - T(0.5) * ((T(1) + fbody) * vdse);
  D ids = static_cast<T>(d.beta) * (fgate * cdo * vdse);
  D fdrain = mos3Constant(T(1));
  if (model.vmax != 0) {
    fdrain = mos3Inverse(T(1) + vdse * onvdsc);
    ids = ids * fdrain;
  }
  // The strict comparison keeps the argument of the root below positive, so its derivative is
  // finite.
  if (c.vdsat.v < c.vdsM.v && model.effAlpha != 0 && model.kappa != 0) {
    const T ka = static_cast<T>(model.kappa * model.effAlpha);
    const T invL = static_cast<T>(d.invEffLength);
    D delxl;
    if (model.vmax > 0) {
      const D slope = (mos3Constant(T(1)) - fdrain) * onvdsc;
      const D gdsat = ids * slope;
      // a is ka * ids / (2 * length * gdsat). Because gdsat = ids * slope, ids cancels in the
      // first form. The second form holds gdsat at 1e-12, and 1 / (2 * 1e-12) gives the factor
      // 5e11.
      const D a = gdsat.v > T(1e-12) ? (T(0.5) * ka * invL) * mos3Inverse(slope) : (ka * invL * T(5e11)) * ids;
      // Solves delxl² + 2 a delxl = ka * (vds - vdsat) for its positive root. With a = 3 and a
      // right side of 16, delxl is 5 - 3 = 2.
      delxl = mos3Sqrt(ka * (c.vdsM - c.vdsat) + a * a) - a;
    } else {
      delxl = mos3Sqrt(ka * (c.vdsM - c.vdsat));
    }
    const T length = static_cast<T>(d.effLength);
    // Keeps the shortening below the channel length, so the divisor 1 - delxl / length never
    // reaches 0. Value and slope are continuous at half the length: for length 1, delxl = 0.5
    // stays 0.5 and delxl = 1 becomes 0.75.
    if (delxl.v > T(0.5) * length)
      delxl = mos3Constant(length) - (length * length / T(4)) * mos3Inverse(delxl);
    ids = ids * mos3Inverse(mos3Constant(T(1)) - invL * delxl);
  }
  // Reached only with nfs set, because otherwise vgs <= von has already returned. The division by
  // xn therefore never meets its initial 0.
  if (c.vgsM.v < c.von.v)
    ids = ids * mos3Exp((c.vgsM - c.von) / (vt * xn));
  c.ids = ids;
  return c;
}

// The gate capacitances with their overlaps, by the branch they load.
template <class T> struct Mos3GateCaps {
  Mos3Dual<T> gb, gs, gd;
};

// The Meyer capacitances, smoothed above the threshold in the linear region
// and blended between source and drain below a drain-source voltage of 0.1 V
// so that they do not jump when source and drain change places.
template <class T>
Mos3GateCaps<T> mos3MeyerCapacitances(const MOS3_instance& d, const MOS3_model& model, const Mos3Channel<T>& c) {
  using D = Mos3Dual<T>;
  // These hold half of each intrinsic capacitance until the factor 2 in the return. They also
  // belong to the oriented device, so cgs is the gate-drain one when mode is -1.
  D cgb{}, cgs{}, cgd{};
  if (model.nocap != 1) {
    const D vgst = c.vgsM - c.von;
    const T phi = static_cast<T>(d.tempPhi);
    const T cox = static_cast<T>(d.oxideCap);
    const T third = T(0.333333333333333), twothirds = T(0.666666666666667);
    // The pieces join without a step. In units of cox, cgb is 1/2 at vgst = -phi, 1/4 at -phi/2
    // and 0 at 0, while cgs rises from 0 at -phi/2 to 1/3 at 0.
    if (vgst.v <= -phi) {
      cgb = mos3Constant(T(0.5) * cox);
    } else if (vgst.v <= T(-0.5) * phi) {
      cgb = (T(-0.5) * cox / phi) * vgst;
    } else if (vgst.v <= 0) {
      cgb = (T(-0.5) * cox / phi) * vgst;
      cgs = (twothirds * cox / phi) * vgst + mos3Constant(third * cox);
    } else if (c.vdsat.v <= c.vdsM.v) {
      cgs = mos3Constant(third * cox);
    } else {
      // In this branch vdsat > vds >= 0, so vddif is positive and can be divided by. At vds = 0
      // both capacitances are cox/4, and at vds = vdsat they reach the saturated values cox/3 and
      // 0.
      const D vddif = T(2) * c.vdsat - c.vdsM;
      const D vddif1 = c.vdsat - c.vdsM;
      const D vddif2 = vddif * vddif;
      cgd = (cox * third) * (mos3Constant(T(1)) - c.vdsat * c.vdsat / vddif2);
      cgs = (cox * third) * (mos3Constant(T(1)) - vddif1 * vddif1 / vddif2);
      const T smooth = static_cast<T>(model.meyer_smooth);
      // Just above von a small vds would make cgs jump from cox/3 and cgd from 0. The weight s =
      // vgst / smooth starts from those values at s = 0 and reaches the linear-region formulas at
      // s = 1.
      if (smooth > 0 && vgst.v < smooth) {
        const D s = (T(1) / smooth) * vgst;
        cgs = s * cgs + (third * cox) * (mos3Constant(T(1)) - s);
        cgd = s * cgd;
      }
    }
    if (c.vdsM.v < T(0.1)) {
      // w is 0.5 at vds = 0, where source and drain get equal shares, and 1 at 0.1 V, where the
      // blend ends without a step. At 0.05 V it is 0.75.
      const D w = T(0.5) * (T(1) + T(10) * c.vdsM);
      const D rest = mos3Constant(T(1)) - w;
      const D source = w * cgs + rest * cgd;
      const D drain = w * cgd + rest * cgs;
      cgs = source;
      cgd = drain;
    }
  }
  const bool forward = c.mode > 0;
  // Only the intrinsic parts are swapped back in reverse mode. The overlaps belong to the physical
  // terminals and stay in place.
  return {T(2) * cgb + mos3Constant(static_cast<T>(d.gbOverlapCap)),
          T(2) * (forward ? cgs : cgd) + mos3Constant(static_cast<T>(d.gsOverlapCap)),
          T(2) * (forward ? cgd : cgs) + mos3Constant(static_cast<T>(d.gdOverlapCap))};
}

// The charge model's gate charges (in the Meyer device's place) with the
// channel and bulk charges over the oxide capacitance they come from.
template <class T> struct Mos3ChargeModel {
  // Charges divided by the oxide capacitance, hence in volts. qs and qd follow the oriented source
  // and drain and not the physical ones.
  Mos3Dual<T> qb, qs, qd;
  Mos3GateCaps<T> gate; // the gate-bulk, gate-source and gate-drain charges
};

template <class T>
Mos3ChargeModel<T> mos3GateCharges(const MOS3_instance& d, const MOS3_model& model, const Mos3Channel<T>& c) {
  using D = Mos3Dual<T>;
  Mos3ChargeModel<T> out{};
  const T type = static_cast<T>(model.type);
  const T phi = static_cast<T>(d.tempPhi);
  const T g0 = static_cast<T>(model.effGamma);
  if (model.nocap != 1) {
    // With a given vt0, the flat-band voltage is recovered by taking phi and g0 * sqrt(phi) back
    // out of the threshold. Otherwise it comes from the work function difference and nss.
    const T vfb = model.given[mos3Given_vt0]
                      ? type * static_cast<T>(model.effVt0) - phi - g0 * prec::sqrt(phi)
                      : type * static_cast<T>(model.workFunctionDiff -
                                              model.nss * 1.6021918000000002e-15 / model.oxideCapFactor);
    const D& vg = c.vgsM;
    const D& vb = c.vbsM;
    const bool inversion = vg.v >= c.von.v;
    // -G0 (sqrt(x) - G0) / 2, whose derivative vanishes with G0.
    const auto depletion = [&](const D& x) {
      // With g0 = 0 the argument can be 0, where the root's infinite slope times a zero factor
      // would give NaN. The constant zero avoids that.
      return g0 == 0 ? D{} : (T(-0.5) * g0) * (mos3Sqrt(x) - mos3Constant(g0));
    };
    // Accumulation: the bulk charge follows the gate-bulk voltage one to one. At vfb it meets the
    // depletion form in value, 0, and, with g0 above 0, in slope, -1.
    if (vg.v < vb.v + vfb) {
      out.qb = mos3Constant(vfb) - (vg - vb);
    } else if (inversion) {
      // Once inverted, the bulk charge is taken at von instead of vgs, so a further rise of the
      // gate voltage goes into the channel charge. For s <= 0 the charge takes its limit g0² / 2
      // without evaluating the root.
      const D s = T(4) * (c.von - vb - mos3Constant(vfb)) + mos3Constant(g0 * g0);
      out.qb = s.v > 0 ? depletion(s) : mos3Constant(T(0.5) * g0 * g0);
    } else {
      out.qb = depletion(mos3Constant(g0 * g0) + T(4) * (vg - vb - mos3Constant(vfb)));
    }
    if (inversion) {
      const D vgst = vg - c.von;
      // In saturation the source holds 2/3 of vgst and the drain nothing. The linear formulas
      // reach the same values at vds = vgst and split the charge evenly, -vgst / 2 each, at vds =
      // 0. Their divisor is positive because vgst > vds >= 0 there.
      if (c.vdsM.v >= vgst.v) {
        out.qs = T(-0.666666666666667) * vgst;
      } else {
        const D r = c.vdsM * c.vdsM / (T(4) * (vgst - T(0.5) * c.vdsM));
        out.qd = -(T(0.5) * vgst - T(0.75) * c.vdsM + T(0.5) * r);
        out.qs = -(T(0.5) * vgst + T(0.25) * c.vdsM - T(0.166666666666667) * r);
      }
    }
  }
  const T cox = static_cast<T>(model.oxideCapFactor * d.effLength * d.effWidth);
  const T gbo = static_cast<T>(d.gbOverlapCap), gso = static_cast<T>(d.gsOverlapCap),
          gdo = static_cast<T>(d.gdOverlapCap);
  // Each branch gets the gate charge that mirrors one of qb, qs and qd, plus its linear overlap
  // charge. With nocap equal to 1 only the overlaps remain.
  out.gate.gb = gbo * (c.vgsM - c.vbsM) - cox * out.qb;
  if (c.mode > 0) {
    out.gate.gs = gso * c.vgsM - cox * out.qs;
    out.gate.gd = gdo * (c.vgsM - c.vdsM) - cox * out.qd;
  } else {
    // In reverse mode vgsM is the physical gate-drain voltage and qs sits at the physical drain,
    // so both go to the gd branch.
    out.gate.gd = gdo * c.vgsM - cox * out.qs;
    out.gate.gs = gso * (c.vgsM - c.vdsM) - cox * out.qd;
  }
  return out;
}

// A bulk junction's current of one device and its conductance.
template <class T> struct Mos3Junction {
  T current, conductance;
};

template <class T> Mos3Junction<T> mos3JunctionCurrent(T v, double is, double vj, double gmin, bool spice3Form) {
  // This form is linear at and below zero bias, with slope is / vj + gmin, which is also the slope
  // of the exponential at 0.
  if (spice3Form) {
    if ((v > 0 || prec::isnan(v)) && is != 0) {
      const T x = v / static_cast<T>(vj);
      if constexpr (std::is_same_v<T, double>) {
        // exp overflows a double shortly above 709. From there on the exponential part is held at
        // is * e^709 and the conductance drops to gmin.
        if (x < 709) {
          const T e = prec::exp(x);
          return {gmin * v + is * (e - 1), is * e / vj + gmin};
        }
        return {gmin * v + is * 8.218407461554972e307, T(gmin)};
      } else {
        // The wider types use the same limit of 709 although their range is larger, so they follow
        // the same curve as double.
        const T e = prec::exp(x < T(709) ? x : T(709));
        return {gmin * v + is * (e - 1), x < T(709) ? is * e / vj + gmin : T(gmin)};
      }
    }
    const T g = static_cast<T>(is / vj + gmin);
    return {g * v, g};
  }
  // Below -20 vj the exponential is under 3e-9 and is dropped, leaving the constant reverse
  // current -is plus the gmin term.
  if (is > 0 && v > -20 * vj) {
    const T e = prec::exp(v / static_cast<T>(vj));
    return {gmin * v + is * (e - 1), is * e / vj + gmin};
  }
  if (is > 0)
    return {gmin * v - is, T(gmin)};
  return {gmin * v, T(gmin)};
}

// A bulk junction's depletion charge of one device and its derivative by the
// junction voltage: the forward-bias polynomial above fc pb, the graded
// depletion forms below.
template <class T>
void mos3JunctionCharge(T v, double botCap, double sideCap, double f2, double f3, double f4, double pb, double depCap,
                        double mj, double mjsw, T* q, T* dq) {
  *q = 0;
  *dq = 0;
  if (botCap == 0 && sideCap == 0)
    return;
  // The depletion forms need 1 - v / pb above 0, because they take its logarithm and powers. The
  // polynomial takes over at depCap, which must therefore lie below pb.
  if (v >= depCap || prec::isnan(v)) {
    *q = v * (f2 + T(0.5) * f3 * v) + f4;
    *dq = f2 + f3 * v;
    return;
  }
  const T arg = 1 - v / static_cast<T>(pb);
  const T lnArg = prec::log(arg);
  // Returns arg to the power -c. A grading of 0.5 takes the square root instead of the exponential
  // of the logarithm.
  const auto power = [&](double c) { return c == 0.5 ? T(1) / prec::sqrt(arg) : prec::exp(-c * lnArg); };
  const T sarg = power(mj), sargsw = power(mjsw);
  // A grading of exactly 1 would divide by 0, so its limit -ln(arg) is used. For mj = 0.5, pb = 1
  // and v = -3, arg is 4 and sarg 0.5, so the bottom charge is -2 botCap and the capacitance
  // botCap / 2.
  const T bottom = mj == 1 ? -lnArg : (1 - arg * sarg) / T(1 - mj);
  const T side = mjsw == 1 ? -lnArg : (1 - arg * sargsw) / T(1 - mjsw);
  *q = static_cast<T>(pb) * (botCap * bottom + sideCap * side);
  *dq = botCap * sarg + sideCap * sargsw;
}
