// Scaling of every stored element of the Kundert matrix by one factor.
#include "sparse/kundert/KundertMatrix.h"

template <class Entry>
void KundertMatrix<Entry>::scale(double factor) {
  const Real80 f = factor;
  for (int col = 1; col <= size; ++col)
    for (Element* e = firstInCol[col]; e; e = e->nextInCol) {
      e->value *= f;
      if constexpr (complexBuild)
        e->imag *= f;
    }
}

template class KundertMatrix<KundertRealEntry>;
template class KundertMatrix<KundertComplexEntry>;
