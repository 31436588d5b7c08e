// The sparse LU core instantiated for double, for comparisons only: 8-byte
// entries and storage units, two row indices per unit, as the double
// reference library stores them.
#pragma once

#include "sparse/klu/KluEntry.h"

template <>
struct KluEntryTraits<double> : KluRealEntryTraits<double> {
  using Slot = double;
  using Numeric = KluNumericT<double>;
  using GrowthReal = double;
  static constexpr bool growthMinimumInDouble = false;
  static constexpr int indicesPerUnit = 2;
};
