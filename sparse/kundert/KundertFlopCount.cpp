// Operation count of a factorization in the Kundert matrix's pivot order.
#include "sparse/kundert/KundertMatrix.h"

template <class Entry>
int KundertMatrix<Entry>::flopCount() const {
  if (needsOrdering)
    return 0;
  if (size < 2)
    return 1;
  int count = 1; // the first reciprocal pivot
  for (int k = 2; k <= size; ++k) {
    ++count;
    for (const Element* e = firstInCol[k]; e && e->row < k; e = e->nextInCol) {
      const Element* pivot = diag[e->row];
      if (!pivot)
        continue;
      int below = 0;
      for (const Element* l = pivot->nextInCol; l; l = l->nextInCol)
        ++below;
      count += 1 + 2 * below;
    }
  }
  return count;
}

template class KundertMatrix<KundertRealEntry>;
template class KundertMatrix<KundertComplexEntry>;
