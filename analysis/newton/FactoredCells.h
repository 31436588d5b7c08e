// The matrix cells the junction-initialisation iteration orders and factors,
// kept until the next iteration's load. The handover to normal iterations asks
// for a new order; when that load gives the same cells under the same
// settings, ordering and factoring them again would give the factors in hand
// bit for bit (a linear circuit always does), so they are kept instead.
#pragma once

#include <cstddef>
#include <memory>

class Circuit;

class FactoredCells {
public:
  // Copies the cells about to be ordered and factored where the factorisation
  // reads them without changing them: a solver whose reorder keeps the
  // elements it has, no gmin on the pivots and no binary128 cells.
  void keep(Circuit* circuit, double gmin, bool dcMode, bool quad);

  // True when the cells and settings are those kept; the copy is released.
  bool unchanged(Circuit* circuit, double gmin, bool dcMode, bool quad);

private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0;
  bool dcMode_ = false;
};
