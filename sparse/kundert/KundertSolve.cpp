// Forward and back substitution with the Kundert factors (reciprocal pivots on
// the diagonal, scaled upper factor, lower factor below), the transposed solve
// and the matrix-vector product.
#include <cassert>

#include "sparse/kundert/KundertArithmetic.h"
#include "sparse/kundert/KundertMatrix.h"

// Solves with the stored factors, directly or transposed, and multiplies by the stored elements.
// Each routine first reads its whole input into the shared work vector, translating external to
// internal numbers, and writes its output translated back, so input and output may be the same
// array. The solves do nothing until the matrix is factored, and since work is shared, two calls
// on one matrix must not overlap.
template <class Entry>
template <class Ops>
void KundertMatrix<Entry>::solveWith(Real80* rhs, Real80* solution, Real80* rhsImag, Real80* solutionImag) {
  if (!factored) // no factors to solve with: leave the solution alone
    return;
  assert(workAllocated);
  for (int i = size; i >= 1; --i)
    Ops::put(work[i], Ops::read(rhs, rhsImag, extOfRow[i]));
  for (int i = 1; i <= size; ++i) {
    auto t = Ops::get(work[i]);
    // A zero contributes nothing further down, so sparse right-hand sides skip whole columns.
    if (Ops::isZero(t))
      continue;
    // The diagonal holds reciprocals, hence a product. For rows (4, 8) and (2, 10) with right-hand
    // side (12, 12), the first value is 12 * 0.25 = 3 and the second (12 - 2 * 3) / 6 = 1.
    t = Ops::cut(t * Ops::get(*diag[i]));
    Ops::put(work[i], t);
    for (Element* e = diag[i]->nextInCol; e; e = e->nextInCol)
      Ops::put(work[e->row], Ops::cut(Ops::get(work[e->row]) - Ops::cut(t * Ops::get(*e))));
  }
  // The upper factor has an implied unit diagonal, so nothing is divided here; the example ends
  // with 3 - 2 * 1 = 1. Going downwards makes each work[e->col] final before it is used.
  for (int i = size; i >= 1; --i) {
    auto t = Ops::get(work[i]);
    for (Element* e = diag[i]->nextInRow; e; e = e->nextInRow)
      t = Ops::cut(t - Ops::get(*e) * Ops::get(work[e->col]));
    Ops::put(work[i], t);
  }
  // Equations are numbered by rows but unknowns by columns, hence the other translation table.
  for (int i = size; i >= 1; --i)
    Ops::write(solution, solutionImag, extOfCol[i], Ops::get(work[i]));
}

template <class Entry>
void KundertMatrix<Entry>::solve(Real80* rhs, Real80* solution, Real80* rhsImag, Real80* solutionImag) {
  if constexpr (complexBuild)
    if (complex) {
      solveWith<KundertComplexArithmetic<Entry>>(rhs, solution, rhsImag, solutionImag);
      return;
    }
  solveWith<KundertRealArithmetic<Entry>>(rhs, solution, nullptr, nullptr);
}

// Uses real arithmetic even when the matrix is in complex mode, so imaginary parts play no part.
template <class Entry>
void KundertMatrix<Entry>::solveTruncated(Real80* rhs, Real80* solution) {
  solveWith<KundertRealArithmetic<Entry, true>>(rhs, solution, nullptr, nullptr);
}

namespace {

// Transposition exchanges the roles of the factors: the forward pass follows the upper rows
// without pivots, the backward pass follows the lower columns and applies the reciprocal pivot
// last. The row and column translations are exchanged too.
template <class Ops, class Matrix>
void solveTransposedWith(Matrix& m, Real80* rhs, Real80* solution, Real80* rhsImag, Real80* solutionImag) {
  if (!m.factored)
    return;
  auto* work = m.work;
  for (int i = m.size; i >= 1; --i)
    Ops::put(work[i], Ops::read(rhs, rhsImag, m.extOfCol[i]));
  for (int i = 1; i <= m.size; ++i) {
    const auto t = Ops::get(work[i]);
    if (Ops::isZero(t))
      continue;
    for (auto* e = m.diag[i]->nextInRow; e; e = e->nextInRow)
      Ops::put(work[e->col], Ops::get(work[e->col]) - t * Ops::get(*e));
  }
  for (int i = m.size; i >= 1; --i) {
    auto t = Ops::get(work[i]);
    for (auto* e = m.diag[i]->nextInCol; e; e = e->nextInCol)
      t = t - Ops::get(*e) * Ops::get(work[e->row]);
    Ops::put(work[i], t * Ops::get(*m.diag[i]));
  }
  for (int i = m.size; i >= 1; --i)
    Ops::write(solution, solutionImag, m.extOfRow[i], Ops::get(work[i]));
}

// Uses the elements as they stand. Factoring overwrites them, so a product with the original
// matrix has to be formed before it. A row without elements yields zero.
template <class Ops, class Matrix>
void multiplyWith(Matrix& m, Real80* out, Real80* in, Real80* outImag, Real80* inImag) {
  auto* work = m.work;
  for (int i = m.size; i >= 1; --i)
    Ops::put(work[i], Ops::read(in, inImag, m.extOfCol[i]));
  for (int i = m.size; i >= 1; --i) {
    typename Ops::Num sum{};
    for (auto* e = m.firstInRow[i]; e; e = e->nextInRow)
      sum = sum + Ops::get(*e) * Ops::get(work[e->col]);
    Ops::write(out, outImag, m.extOfRow[i], sum);
  }
}

} // namespace

template <class Entry>
void KundertMatrix<Entry>::solveTransposed(Real80* rhs, Real80* solution, Real80* rhsImag, Real80* solutionImag)
  requires std::is_same_v<Entry, KundertComplexEntry>
{
  if (complex)
    solveTransposedWith<KundertComplexArithmetic<Entry>>(*this, rhs, solution, rhsImag, solutionImag);
  else
    solveTransposedWith<KundertRealArithmetic<Entry>>(*this, rhs, solution, nullptr, nullptr);
}

template <class Entry>
void KundertMatrix<Entry>::multiply(Real80* out, Real80* in, Real80* outImag, Real80* inImag)
  requires std::is_same_v<Entry, KundertComplexEntry>
{
  if (!rowsLinked)
    linkRows();
  // On failure the output stays untouched and only the error field tells of it.
  if (!workAllocated && !allocateWorkVectors())
    return;
  if (complex)
    multiplyWith<KundertComplexArithmetic<Entry>>(*this, out, in, outImag, inImag);
  else
    multiplyWith<KundertRealArithmetic<Entry>>(*this, out, in, nullptr, nullptr);
}

// The real build gets only the members it has: the transposed solve and the
// product exist for complex entries alone.
template void KundertMatrix<KundertRealEntry>::solve(Real80*, Real80*, Real80*, Real80*);
template void KundertMatrix<KundertRealEntry>::solveTruncated(Real80*, Real80*);
template class KundertMatrix<KundertComplexEntry>;
