// Refactorization of the Kundert matrix in its existing pivot order: the fast
// path of every Newton iteration, left-looking column by column with either a
// dense work vector or direct cell addresses per column.
#include <cassert>

#include "kernel/SimErrorCode.h"
#include "sparse/kundert/KundertArithmetic.h"
#include "sparse/kundert/KundertMatrix.h"

namespace {

// Columns are sorted by row, so what follows a diagonal element lies below it. e must not be null
// and is not counted.
template <class Element>
int countBelow(const Element* e) {
  int n = 0;
  for (e = e->nextInCol; e; e = e->nextInCol)
    ++n;
  return n;
}

} // namespace

// Sets how factorWith treats each column: 1 copies values through the dense work vector, 0 updates
// cells through their addresses. With 4 elements, 2 of them above the diagonal, and 7 updates, 2 +
// 7 exceeds 3*4 - 2*2 = 8, so a real column is copied; the complex bound, 7*4 - 4*2 = 20, is not
// reached.
template <class Entry>
void KundertMatrix<Entry>::choosePartition() {
  for (int k = 1; k <= size; ++k) {
    long long total = 0, aboveDiagonal = 0, operations = 0;
    for (Element* e = firstInCol[k]; e; e = e->nextInCol) {
      ++total;
      if (e->row < k) {
        ++aboveDiagonal;
        if (diag[e->row])
          operations += countBelow(diag[e->row]);
      }
    }
    realDirect[k] = aboveDiagonal + operations > 3 * total - 2 * aboveDiagonal;
    if constexpr (complexBuild)
      complexDirect[k] = aboveDiagonal + operations > 7 * total - 4 * aboveDiagonal;
  }
  partitioned = 1;
}

// Overwrites the matrix with L, its pivots stored as reciprocals, and U with an implied unit
// diagonal. For rows (2 4) and (1 5), 2 becomes 1/2, 4 becomes 4 * 1/2 = 2, and the second pivot 5
// - 2*1 = 3 is stored as 1/3.
template <class Entry>
template <class Ops>
int KundertMatrix<Entry>::factorWith() {
  constexpr bool isComplex = std::is_same_v<Ops, KundertComplexArithmetic<Entry>>;
  assert(rowsLinked && workAllocated && partitioned && !needsOrdering);
  const int* direct = isComplex ? complexDirect : realDirect;
  if (Ops::isZero(Ops::get(*diag[1])))
    return singularAt(1);
  Ops::put(*diag[1], Ops::reciprocal(Ops::get(*diag[1])));

  for (int k = 2; k <= size; ++k) {
    if (!diag[k])
      return singularAt(k);
    typename Ops::Num pivot;
    if (direct[k]) {
      for (Element* e = firstInCol[k]; e; e = e->nextInCol)
        work[e->row] = *static_cast<Entry*>(e);
      // Rows must rise, since work[r] is final only after the rows above it. Column k must hold
      // every l->row, fill-ins included, because work is not cleared between columns.
      for (Element* e = firstInCol[k]; e && e->row < k; e = e->nextInCol) {
        const int r = e->row;
        const auto multiplier = Ops::cut(Ops::get(work[r]) * Ops::get(*diag[r]));
        Ops::put(*e, multiplier);
        for (Element* l = diag[r]->nextInCol; l; l = l->nextInCol)
          Ops::put(work[l->row], Ops::cut(Ops::get(work[l->row]) - Ops::cut(multiplier * Ops::get(*l))));
      }
      for (Element* e = diag[k]->nextInCol; e; e = e->nextInCol)
        *static_cast<Entry*>(e) = work[e->row];
      pivot = Ops::get(work[k]);
    } else {
      for (Element* e = firstInCol[k]; e; e = e->nextInCol)
        workCells[e->row] = e;
      for (Element* e = firstInCol[k]; e && e->row < k; e = e->nextInCol) {
        const int r = e->row;
        // The multiplier is stored uncut here but cut in the dense path, so in truncated mode the
        // path affects the low bits.
        const auto multiplier = Ops::get(*e) * Ops::get(*diag[r]);
        Ops::put(*e, multiplier);
        const auto used = Ops::cut(multiplier);
        for (Element* l = diag[r]->nextInCol; l; l = l->nextInCol) {
          Entry& target = *workCells[l->row];
          Ops::put(target, Ops::cut(Ops::get(target) - Ops::cut(used * Ops::get(*l))));
        }
      }
      pivot = Ops::get(*diag[k]);
    }
    if (Ops::isZero(pivot))
      return singularAt(k);
    Ops::put(*diag[k], Ops::cut(Ops::reciprocal(pivot)));
  }
  factored = 1;
  error = 0;
  return 0;
}

// Reuses the pivot order unless a new ordering is due. In that reuse a complex matrix ignores
// truncated.
template <class Entry>
int KundertMatrix<Entry>::factor(bool truncated) {
  if (needsOrdering)
    return orderAndFactor(0, 0, true, truncated);
  if (!workAllocated) {
    // The matrix grew since its ordering: the work vectors and the partition are redone.
    if (!allocateWorkVectors())
      return E_NOMEM;
    partitioned = 0;
  }
  if (!partitioned)
    choosePartition();
  if (size < 1 || !diag[1])
    return E_BADMATRIX;
  if constexpr (complexBuild)
    if (complex)
      return factorWith<KundertComplexArithmetic<Entry>>();
  if (truncated)
    return factorWith<KundertRealArithmetic<Entry, true>>();
  return factorWith<KundertRealArithmetic<Entry, false>>();
}

template class KundertMatrix<KundertRealEntry>;
template class KundertMatrix<KundertComplexEntry>;
