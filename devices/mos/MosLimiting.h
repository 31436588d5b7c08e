// Newton-step limiting of a MOSFET's three terminal voltages, shared by every
// MOS model: the gate rule on the gate voltage of the conducting side around
// the threshold, the drain-source rule on the drain-source voltage and the
// junction rule on the forward-biased bulk junction. Voltages enter and leave
// in the measured orientation; the rules work on n-channel values. The double
// form recomposes every voltage from the limited ones and reports any rule
// that acted; the wider forms keep a voltage no rule changed exactly as it
// came in and report the junction rule only, while still telling the load
// that its voltages moved.
#pragma once

#include <type_traits>

#include "kernel/Precision.h"
#include "devices/LimitingRules.h"
#include "devices/junction/JunctionVoltageLimit.h"

// The new voltages of this iterate, the ones the steps are measured against,
// and the instance's values that the rules use (von n-channel oriented).
template <class T> struct MosLimitRequest {
  T vbs, vgs, vds;
  T vbsOld, vgsOld, vdsOld;
  double von;
  double vt;
  double vcritSource;
  double vcritDrain;
  double typeSign;
};

// The limited voltages; `limited`: a step to report (in double any rule
// acted, in the wider precisions the junction rule); `adjusted`: any rule
// acted, so the voltages are not the iterate's.
template <class T> struct MosLimitedVoltages {
  T vbs, vgs, vds;
  bool limited, adjusted;
};

namespace mos_limiting_detail {

inline double toDouble(double x) { return x; }
inline double toDouble(Real80 x) { return static_cast<double>(x); }
inline double toDouble(Quad x) { return static_cast<double>(x); }

// The gate and drain-source rules run inline; the junction rule only calls
// out for a step it limits.
template <class T> [[gnu::always_inline]] inline T gateRule(T v, double old, double vth, bool* f) {
  return limiting_rules::gateVoltage(v, old, vth, f);
}
template <class T> [[gnu::always_inline]] inline T drainSourceRule(T v, double old, bool* f) {
  return limiting_rules::drainSourceVoltage(v, old, f);
}
template <class T> [[gnu::always_inline]] inline T junctionRule(T v, double old, double vt, double vcrit, bool* f) {
  return limitJunctionStep(v, old, vt, vcrit, f);
}

} // namespace mos_limiting_detail

// Inlined into the loads, which take the voltages in registers.
template <class T>
[[gnu::always_inline]] inline MosLimitedVoltages<T> MOSlimitVoltages(const MosLimitRequest<T>& r) {
  using namespace mos_limiting_detail;
  constexpr bool kWide = !std::is_same_v<T, double>;
  const T sign = static_cast<T>(r.typeSign);
  T vbs = r.vbs * sign, vgs = r.vgs * sign, vds = r.vds * sign;
  const T vbsOld = r.vbsOld * sign, vgsOld = r.vgsOld * sign, vdsOld = r.vdsOld * sign;
  const T vgd = vgs - vds;
  bool gateLimited = false, drainLimited = false;
  if (vdsOld >= 0) {
    vgs = gateRule(vgs, toDouble(vgsOld), r.von, &gateLimited);
    if (!kWide || gateLimited)
      vds = vgs - vgd;
    vds = drainSourceRule(vds, toDouble(vdsOld), &drainLimited);
  } else {
    // Reverse: the drain is the source; the gate rule acts on the gate-drain
    // voltage and the drain-source rule on the reversed voltage.
    const T vgdLimited = gateRule(vgd, toDouble(vgsOld - vdsOld), r.von, &gateLimited);
    const T reversed = !kWide || gateLimited ? vgs - vgdLimited : vds;
    vds = -drainSourceRule(-reversed, toDouble(-vdsOld), &drainLimited);
    if (!kWide || gateLimited || drainLimited)
      vgs = vgdLimited + vds;
  }
  bool junctionLimited = false;
  if (vds >= 0) {
    vbs = junctionRule(vbs, toDouble(vbsOld), r.vt, r.vcritSource, &junctionLimited);
  } else {
    const T vbd = junctionRule(vbs - vds, toDouble(vbsOld - vdsOld), r.vt, r.vcritDrain, &junctionLimited);
    if (!kWide || junctionLimited)
      vbs = vbd + vds;
  }
  const bool any = gateLimited || drainLimited || junctionLimited;
  return {vbs * sign, vgs * sign, vds * sign, kWide ? junctionLimited : any, any};
}
