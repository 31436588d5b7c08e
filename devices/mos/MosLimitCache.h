// The per-instance record through which a MOS load limits its three terminal
// voltages once per evaluation while it asks for them one at a time: the
// first ask of an evaluation limits and stores all three, the others read
// them. Each precision keeps its own three values; the mark is shared.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/Precision.h"

struct MOSlimitCache {
  std::uint8_t computed; // the values of the present evaluation are stored
  double vbs, vgs, vds;  // measured orientation
  Real80 vbsExt, vgsExt, vdsExt;
  Quad vbsQuad, vgsQuad, vdsQuad;
};

// The stored voltages of precision T.
template <class T> T& mosCachedVbs(MOSlimitCache& c) {
  if constexpr (std::is_same_v<T, double>)
    return c.vbs;
  else if constexpr (std::is_same_v<T, Real80>)
    return c.vbsExt;
  else
    return c.vbsQuad;
}
template <class T> T& mosCachedVgs(MOSlimitCache& c) {
  if constexpr (std::is_same_v<T, double>)
    return c.vgs;
  else if constexpr (std::is_same_v<T, Real80>)
    return c.vgsExt;
  else
    return c.vgsQuad;
}
template <class T> T& mosCachedVds(MOSlimitCache& c) {
  if constexpr (std::is_same_v<T, double>)
    return c.vds;
  else if constexpr (std::is_same_v<T, Real80>)
    return c.vdsExt;
  else
    return c.vdsQuad;
}
