// Newton-step limiting of a MOSFET's three terminal voltages, shared by every
// MOS model: the gate rule on the gate voltage of the conducting side around
// the threshold, the drain-source rule on the drain-source voltage and the
// junction rule on the forward-biased bulk junction. Voltages enter and leave
// in the measured orientation; the rules work on n-channel values.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"
#include "devices/mos/MosLimitCache.h"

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

// Limits and stores the three voltages of the request's precision in the
// cache unless the cache already holds this evaluation's values; then leaves
// both flags untouched. Otherwise writes `limited` (a step to report: in
// double any rule acted, in the wider precisions the junction rule) and
// `adjusted` (any rule acted, so the voltages are not the iterate's).
template <class T>
void MOSlimitVoltages(const MosLimitRequest<T>& request, MOSlimitCache& cache, std::uint8_t* limited,
                      std::uint8_t* adjusted);

// One limited voltage each, through the cache (the load clears `computed`
// once it has stored the evaluation's voltages).
template <class T>
T MOSlimitedVds(const MosLimitRequest<T>& request, MOSlimitCache& cache, std::uint8_t* limited,
                std::uint8_t* adjusted) {
  if (!cache.computed)
    MOSlimitVoltages(request, cache, limited, adjusted);
  return mosCachedVds<T>(cache);
}
template <class T>
T MOSlimitedVgs(const MosLimitRequest<T>& request, MOSlimitCache& cache, std::uint8_t* limited,
                std::uint8_t* adjusted) {
  if (!cache.computed)
    MOSlimitVoltages(request, cache, limited, adjusted);
  return mosCachedVgs<T>(cache);
}
template <class T>
T MOSlimitedVbs(const MosLimitRequest<T>& request, MOSlimitCache& cache, std::uint8_t* limited,
                std::uint8_t* adjusted) {
  if (!cache.computed)
    MOSlimitVoltages(request, cache, limited, adjusted);
  return mosCachedVbs<T>(cache);
}
