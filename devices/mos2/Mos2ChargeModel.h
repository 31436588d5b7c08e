// The level-2 charge model: the bulk charge (accumulation, depletion,
// inversion) and the channel charge shared between the oriented drain and
// source (a closed-form split in the linear region, all to the source in
// saturation), over the oxide capacitance; and the three gate-branch charges
// they give with the overlaps. Device polarity, one device.
#pragma once

#include <cmath>

#include "devices/mos2/Dual.h"
#include "devices/mos2/Mos2.h"

template <class T> struct Mos2ChargeModel {
  Dual<T> qb, qs, qd;     // bulk, oriented-source and oriented-drain charges over the oxide capacitance
  Dual<T> qgb, qgs, qgd;  // gate-bulk, gate-source and gate-drain charges, coulombs
};

// Vg, Vd, Vb are the oriented gate, drain and bulk voltages (by the oriented
// source), von the threshold; vgs and vds the measured ones.
template <class T>
Mos2ChargeModel<T> mos2GateCharges(const MOS2_instance& d, const MOS2_model& model, const Dual<T>& Vg,
                                   const Dual<T>& Vd, const Dual<T>& Vb, const Dual<T>& von, const Dual<T>& vgs,
                                   const Dual<T>& vds) {
  using D = Dual<T>;
  Mos2ChargeModel<T> out{};
  const double phi = d.phiAtTemp;
  const T g0 = static_cast<T>(model.gammaUsed);
  const D vgb = Vg - Vb;
  if (model.nocap != 1) {
    const T vfb = static_cast<T>(
        model.given[mos2Given_vt0]
            ? model.typeSign * model.effVt0 - phi - model.gammaUsed * std::sqrt(phi)
            : model.typeSign * (model.workFunctionDiff - model.nss * 1.6021918000000002e-15 / model.oxideCapFactor));
    // -G0 (sqrt(x) - G0) / 2, whose derivative vanishes with G0.
    const auto depletion = [&](const D& x) { return g0 == 0 ? D() : T(-0.5) * g0 * (sqrt(x) - g0); };
    const bool inversion = !(Vg.v < von.v);
    if (Vg.v < Vb.v + vfb) {
      out.qb = vfb - vgb;
    } else if (inversion) {
      const D s = T(4) * (von - Vb - vfb) + g0 * g0;
      out.qb = s.v > 0 ? depletion(s) : D(T(0.5) * g0 * g0);
    } else {
      out.qb = depletion(g0 * g0 + T(4) * (vgb - vfb));
    }
    if (inversion) {
      const D vgst = Vg - von;
      if (Vd.v >= vgst.v) {
        out.qs = T(-0.666666666666667) * vgst;
      } else {
        const D e = Vd * Vd / (T(4) * (vgst - Vd / T(2)));
        out.qd = -(vgst / T(2) - T(0.75) * Vd + e / T(2));
        out.qs = -(vgst / T(2) + T(0.25) * Vd - T(0.166666666666667) * e);
      }
    }
  }
  const T cox = static_cast<T>(model.oxideCapFactor * d.effLength * d.effWidth);
  const T gbo = static_cast<T>(d.gbOverlapCap), gso = static_cast<T>(d.gsOverlapCap),
          gdo = static_cast<T>(d.gdOverlapCap);
  out.qgb = gbo * vgb - cox * out.qb;
  if (!(vds.v < 0)) {
    out.qgs = gso * vgs - cox * out.qs;
    out.qgd = gdo * (vgs - vds) - cox * out.qd;
  } else {
    // The oriented source is the drain terminal.
    out.qgd = gdo * Vg - cox * out.qs;
    out.qgs = gso * (Vg - Vd) - cox * out.qd;
  }
  return out;
}
