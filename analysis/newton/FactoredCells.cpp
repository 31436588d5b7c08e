// The cells of the junction-initialisation factorisation, compared with the
// next load's.
#include "analysis/newton/FactoredCells.h"

#include <cstring>

#include "kernel/Circuit.h"
#include "kernel/Precision.h"
#include "kernel/solver/SparseSolver.h"

namespace {

// The matrix cells as bytes: whole 16-byte cells, so that equal bytes are
// equal bits (-0 and +0 differ, a NaN matches itself). Padding that differs
// can at worst cost the reorder that would have given the same factors.
struct CellBytes {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

CellBytes cellBytes(Circuit* circuit) {
  Real80* values = nullptr;
  int count = 0;
  circuit->solver->getValues(circuit->matrix, &values, &count);
  if (!values || count <= 0)
    return {};
  return {reinterpret_cast<const unsigned char*>(values), static_cast<std::size_t>(count) * sizeof(Real80)};
}

bool factorReadsCellsAsLoaded(Circuit* circuit, double gmin, bool quad) {
  if (quad || gmin != 0.0 || circuit->solver->isKundertType(circuit->matrix))
    return false;
  Quad* quadValues = nullptr;
  int quadCount = 0;
  circuit->solver->getQuadValues(circuit->matrix, &quadValues, &quadCount);
  return quadCount == 0;
}

} // namespace

void FactoredCells::keep(Circuit* circuit, double gmin, bool dcMode, bool quad) {
  bytes_.reset();
  size_ = 0;
  if (!factorReadsCellsAsLoaded(circuit, gmin, quad))
    return;
  const CellBytes cells = cellBytes(circuit);
  if (cells.size == 0)
    return;
  bytes_ = std::make_unique_for_overwrite<unsigned char[]>(cells.size);
  std::memcpy(bytes_.get(), cells.data, cells.size);
  size_ = cells.size;
  dcMode_ = dcMode;
}

bool FactoredCells::unchanged(Circuit* circuit, double gmin, bool dcMode, bool quad) {
  if (!bytes_)
    return false;
  const CellBytes cells = cellBytes(circuit);
  const bool same = dcMode == dcMode_ && factorReadsCellsAsLoaded(circuit, gmin, quad) && cells.size == size_ &&
                    std::memcmp(cells.data, bytes_.get(), size_) == 0;
  bytes_.reset();
  size_ = 0;
  return same;
}
