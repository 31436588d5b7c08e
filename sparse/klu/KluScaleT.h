// Row scaling of the sparse LU core, written once over the entry type: the
// check of the pattern, the row sums or row maxima, and their pivot order.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sparse/klu/KluEntry.h"

namespace klu_detail {

template <class Entry>
inline const Entry& valueAt(const Entry* Ax, const int32_t* valueMap, int32_t p) {
  return Ax[valueMap ? valueMap[p] : p];
}

// Puts the scale factors into pivot-row order through the entry workspace.
template <class Slot>
void permuteScaleFactors(KluNumericT<Slot>* numeric) {
  Real80* scratch = reinterpret_cast<Real80*>(numeric->xWork);
  const int32_t n = numeric->n;
  for (int32_t k = 0; k < n; ++k)
    scratch[k] = numeric->rowScale[numeric->rowPerm[k]];
  std::copy(scratch, scratch + n, numeric->rowScale);
}

template <class Entry>
int scaleT(int scaling, int32_t n, const int32_t* Ap, const int32_t* Ai, const Entry* Ax, Real80* rs, int32_t* W,
           KluCommon* common, const int32_t* valueMap) {
  using T = KluEntryTraits<Entry>;
  using Mag = typename T::Magnitude;
  if (!common)
    return 0;
  if (scaling < 0) {
    common->status = KluOk;
    return 1;
  }
  if (n <= 0 || !Ap || !Ai || !Ax || (scaling > 0 && !rs)) {
    common->status = KluInvalid;
    return 0;
  }
  common->status = KluOk;
  if (Ap[0] != 0 || Ap[n] < 0) {
    common->status = KluInvalid;
    return 0;
  }
  for (int32_t j = 0; j < n; ++j)
    if (Ap[j] > Ap[j + 1]) {
      common->status = KluInvalid;
      return 0;
    }
  if (scaling > 0)
    std::fill_n(rs, n, Real80(0));
  if (W)
    std::fill_n(W, n, -1);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = Ap[j]; p < Ap[j + 1]; ++p) {
      const int32_t i = Ai[p];
      if (i < 0 || i >= n) {
        common->status = KluInvalid;
        return 0;
      }
      if (W) {
        if (W[i] == j) {
          common->status = KluInvalid;
          return 0;
        }
        W[i] = j;
      }
      if (scaling == 0)
        continue;
      // Factors are kept in 80 bits; each partial sum or maximum is rounded
      // to 80 bits as it is stored (exact for the extended families).
      const Mag a = T::magnitude(valueAt(Ax, valueMap, p));
      if (scaling == 1)
        rs[i] = static_cast<Real80>(static_cast<Mag>(rs[i]) + a);
      else if (!(static_cast<Mag>(rs[i]) > a))
        rs[i] = static_cast<Real80>(a);
    }
  if (scaling > 0)
    for (int32_t i = 0; i < n; ++i)
      if (rs[i] == 0)
        rs[i] = 1;
  return 1;
}

} // namespace klu_detail
