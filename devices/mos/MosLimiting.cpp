// MOS terminal-voltage limiting, written once over the precision. The double
// form recomposes every voltage from the limited ones and reports any rule
// that acted; the wider forms keep a voltage no rule changed exactly as it
// came in and report the junction rule only, while still telling the load
// that its voltages moved.
#include "devices/mos/MosLimiting.h"

#include <type_traits>

#include "devices/Limiting.h"

namespace {

template <class T> constexpr bool kWide = !std::is_same_v<T, double>;

double d(double x) { return x; }
double d(Real80 x) { return static_cast<double>(x); }
double d(Quad x) { return static_cast<double>(x); }

double gateRule(double v, double old, double vth, bool* f) { return limitGateVoltage(v, old, vth, f); }
Real80 gateRule(Real80 v, double old, double vth, bool* f) { return limitGateVoltageExt(v, old, vth, f); }
Quad gateRule(Quad v, double old, double vth, bool* f) { return limitGateVoltageQuad(v, old, vth, f); }

double drainSourceRule(double v, double old, bool* f) { return limitDrainSourceVoltage(v, old, f); }
Real80 drainSourceRule(Real80 v, double old, bool* f) { return limitDrainSourceVoltageExt(v, old, f); }
Quad drainSourceRule(Quad v, double old, bool* f) { return limitDrainSourceVoltageQuad(v, old, f); }

double junctionRule(double v, double old, double vt, double vcrit, int* f) {
  return limitJunctionVoltage(v, old, vt, vcrit, f);
}
Real80 junctionRule(Real80 v, double old, double vt, double vcrit, int* f) {
  return limitJunctionVoltageExt(v, old, vt, vcrit, f);
}
Quad junctionRule(Quad v, double old, double vt, double vcrit, int* f) {
  return limitJunctionVoltageQuad(v, old, vt, vcrit, f);
}


} // namespace

template <class T>
void MOSlimitVoltages(const MosLimitRequest<T>& r, MOSlimitCache& cache, std::uint8_t* limited,
                      std::uint8_t* adjusted) {
  if (cache.computed)
    return;
  cache.computed = 1;
  const T sign = static_cast<T>(r.typeSign);
  T vbs = r.vbs * sign, vgs = r.vgs * sign, vds = r.vds * sign;
  const T vbsOld = r.vbsOld * sign, vgsOld = r.vgsOld * sign, vdsOld = r.vdsOld * sign;
  const T vgd = vgs - vds;
  bool gateLimited = false, drainLimited = false;
  if (vdsOld >= 0) {
    vgs = gateRule(vgs, d(vgsOld), r.von, &gateLimited);
    if (!kWide<T> || gateLimited)
      vds = vgs - vgd;
    vds = drainSourceRule(vds, d(vdsOld), &drainLimited);
  } else {
    // Reverse: the drain is the source; the gate rule acts on the gate-drain
    // voltage and the drain-source rule on the reversed voltage.
    const T vgdLimited = gateRule(vgd, d(vgsOld - vdsOld), r.von, &gateLimited);
    const T reversed = !kWide<T> || gateLimited ? vgs - vgdLimited : vds;
    vds = -drainSourceRule(-reversed, d(-vdsOld), &drainLimited);
    if (!kWide<T> || gateLimited || drainLimited)
      vgs = vgdLimited + vds;
  }
  int junctionLimited = 0;
  if (vds >= 0) {
    vbs = junctionRule(vbs, d(vbsOld), r.vt, r.vcritSource, &junctionLimited);
  } else {
    const T vbd = junctionRule(vbs - vds, d(vbsOld - vdsOld), r.vt, r.vcritDrain, &junctionLimited);
    if (!kWide<T> || junctionLimited)
      vbs = vbd + vds;
  }
  const bool any = gateLimited || drainLimited || junctionLimited != 0;
  *limited = (kWide<T> ? junctionLimited != 0 : any) ? 1 : 0;
  *adjusted = any ? 1 : 0;
  mosCachedVbs<T>(cache) = vbs * sign;
  mosCachedVgs<T>(cache) = vgs * sign;
  mosCachedVds<T>(cache) = vds * sign;
}

#define SIM_MOS_LIMIT_INSTANTIATE(T)                                                                                \
  template void MOSlimitVoltages<T>(const MosLimitRequest<T>&, MOSlimitCache&, std::uint8_t*, std::uint8_t*);
SIM_MOS_LIMIT_INSTANTIATE(double)
SIM_MOS_LIMIT_INSTANTIATE(Real80)
SIM_MOS_LIMIT_INSTANTIATE(Quad)
#undef SIM_MOS_LIMIT_INSTANTIATE
