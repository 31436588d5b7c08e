// The one-time lookup of an instance's binary128 matrix cells by its quad
// load: done under one process-wide lock that every device's quad load shares,
// and remembered in the instance's flag, which then stays set.
#pragma once

#include <cstdint>

template <class Lookup> void bindQuadCellsOnce(std::uint8_t& bound, Lookup&& lookup) {
  if (bound)
    return;
#pragma omp critical(deviceQuadCellLookup)
  {
    if (!bound) {
      lookup();
      bound = 1;
    }
  }
}
