// Pre-ordering for modified nodal analysis: a branch equation has an empty
// diagonal and unit entries at (r, j) and (j, r); swapping columns j and r puts
// both units on the diagonal before the first ordering.
#include <utility>

#include "sparse/kundert/KundertMatrix.h"

namespace {

// Finds the twin pairs of column j (which has no diagonal): x at (r, j) and y at
// (j, r), both of magnitude exactly 1 (the real part in the complex build).
// Counts up to two pairs and returns the first.
template <class Matrix, class Element>
int findTwins(Matrix& m, int j, Element** x, Element** y) {
  int pairs = 0;
  for (Element* candidate = m.firstInCol[j]; candidate; candidate = candidate->nextInCol) {
    if (prec::fabs(candidate->value) != 1)
      continue;
    const int r = candidate->row;
    Element* partner = m.firstInCol[r];
    while (partner && partner->row < j)
      partner = partner->nextInCol;
    if (partner && partner->row == j && prec::fabs(partner->value) == 1) {
      if (++pairs == 1) {
        *x = candidate;
        *y = partner;
      } else {
        break;
      }
    }
  }
  return pairs;
}

} // namespace

template <class Entry>
int KundertMatrix<Entry>::mnaPreorder() {
  if (rowsLinked)
    return error;
  auto swapTwins = [this](int j, Element* x, Element* y) {
    const int r = x->row;
    std::swap(firstInCol[j], firstInCol[r]);
    std::swap(extOfCol[j], extOfCol[r]);
    colOfExt[extOfCol[j]] = j;
    colOfExt[extOfCol[r]] = r;
    diag[j] = y;
    diag[r] = x;
  };
  int start = 1;
  bool anotherPass;
  do {
    bool swapped = false;
    anotherPass = false;
    for (int j = start; j <= size; ++j) {
      if (diag[j])
        continue;
      Element *x = nullptr, *y = nullptr;
      const int pairs = findTwins(*this, j, &x, &y);
      if (pairs == 1) {
        swapTwins(j, x, y);
        swapped = true;
      } else if (pairs > 1 && !anotherPass) {
        anotherPass = true;
        start = j;
      }
    }
    if (anotherPass)
      for (int j = start; j <= size && !swapped; ++j) {
        if (diag[j])
          continue;
        Element *x = nullptr, *y = nullptr;
        if (findTwins(*this, j, &x, &y) >= 1) {
          swapTwins(j, x, y);
          swapped = true;
        }
      }
  } while (anotherPass);
  return error;
}

template class KundertMatrix<KundertRealEntry>;
template class KundertMatrix<KundertComplexEntry>;
