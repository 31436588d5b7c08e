// Diagnostics of the KLU solver: the matrix text dump, the entries of the
// inverse matrix largest first, and the element readbacks.
#include <algorithm>
#include <cmath>

#include "sparse/klu/KLUSolver.h"
#include "sparse/klu/KluMatrix.h"

namespace {

KluMatrix& matrixOf(MatrixHandle m) { return *static_cast<KluMatrix*>(m); }

} // namespace

bool KLUSolver::writeMatrix(MatrixHandle m, FILE* stream, int row) {
  KluMatrix& matrix = matrixOf(m);
  const KluFactorRecord& record = matrix.main;
  if (record.columnStarts.empty())
    return true;
  bool ok = true;
  for (int32_t c = 0; c < matrix.size; ++c)
    for (int32_t p = record.columnStarts[c]; p < record.columnStarts[c + 1]; ++p) {
      const int32_t r = record.rowIndices[p];
      if (row != 0 && r != row - 1)
        continue;
      if (std::fprintf(stream, "%d\t%d\t%.16g\n", r, c, static_cast<double>(matrix.values[record.valueMap[p]])) < 0)
        ok = false;
    }
  return ok;
}

void KLUSolver::getElementList(MatrixHandle m, YVector<ElementReadback>& list) {
  KluMatrix& matrix = matrixOf(m);
  KluFactorRecord& record = matrix.main;
  list.clear();
  if (!record.numeric)
    return;
  const int32_t n = record.numeric->n;
  YVector<Real80> column(static_cast<std::size_t>(n) + 1);
  for (int32_t k = 0; k < n; ++k) {
    for (Real80& v : column)
      v = 0;
    column[k + 1] = 1;
    // Column k of the inverse, through whichever precision the factors hold.
    solve(m, column.data(), column.data(), false);
    for (int32_t i = 0; i < n; ++i)
      if (column[i + 1] != 0)
        list.push_back({i, k, static_cast<double>(column[i + 1])});
  }
  // Largest value first; NaN entries go last so that the order stays strict.
  std::sort(list.begin(), list.end(), [](const ElementReadback& a, const ElementReadback& b) {
    if (std::isnan(a.value))
      return false;
    return std::isnan(b.value) || a.value > b.value;
  });
}

void KLUSolver::buildReadbacks(MatrixHandle m, YVector<ElementReadback>& list) {
  KluMatrix& matrix = matrixOf(m);
  const KluFactorRecord& record = matrix.main;
  if (!record.numeric)
    return;
  for (int32_t c = 0; c < matrix.size; ++c)
    for (int32_t p = record.columnStarts[c]; p < record.columnStarts[c + 1]; ++p)
      list.push_back({record.rowIndices[p], c, static_cast<double>(matrix.values[record.valueMap[p]])});
}

void KLUSolver::addReadbackRefs(MatrixHandle, ReadbackRefHolder* first, ReadbackRefHolder* second) {
  addReadbackRefCounts(first, second);
}
