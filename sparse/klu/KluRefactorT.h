// Refactorization of the sparse LU core, written once over the entry type:
// new values through the pivot order and the L and U patterns of the last
// factorization.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sparse/klu/KluCore.h"
#include "sparse/klu/KluEntry.h"
#include "sparse/klu/KluLuColumns.h"
#include "sparse/klu/KluScaleT.h"

namespace klu_detail {

template <class Entry>
int refactorT(const int32_t* Ap, const int32_t* Ai, const Entry* Ax, const int32_t* valueMap,
              KluSymbolic* symbolic, KluNumericOf<Entry>* numeric, KluCommon* common) {
  using T = KluEntryTraits<Entry>;
  if (!common)
    return 0;
  if (!numeric || !symbolic) {
    common->status = KluInvalid;
    return 0;
  }
  common->status = KluOk;
  common->numericalRank = -1;
  common->singularCol = -1;
  const int scaling = common->scaling;
  numeric->rowScale = scaling <= 0 ? nullptr : numeric->rowScaleStore;
  common->reallocCount = 0;
  const int32_t n = symbolic->n;
  if (scaling >= 0 && !scaleT(scaling, n, Ap, Ai, Ax, numeric->rowScale, nullptr, common, valueMap))
    return 0;
  // Scale factors are in original row order until the end.
  const Real80* rs = numeric->rowScale;
  Entry* X = kluEntries<Entry>(numeric->xWork);
  for (int32_t i = 0; i < symbolic->maxBlock; ++i)
    kluClear(X[i]);
  Entry* upperDiag = kluEntries<Entry>(numeric->upperDiag);
  Entry* offVal = kluEntries<Entry>(numeric->offVal);
  const int32_t* pinv = numeric->rowPermInv;
  const bool plainDivision = scaling >= 1;

  for (int32_t blk = 0; blk < symbolic->numBlocks; ++blk) {
    const int32_t k1 = symbolic->blockBounds[blk], k2 = symbolic->blockBounds[blk + 1], nk = k2 - k1;
    if (nk == 1) {
      const int32_t column = symbolic->colPerm[k1];
      int32_t poff = numeric->offStart[k1];
      Entry pivot = T::zero();
      for (int32_t p = Ap[column]; p < Ap[column + 1]; ++p) {
        const int32_t row = Ai[p];
        Entry& target = pinv[row] < k1 && poff < numeric->nzOff ? offVal[poff++] : pivot;
        if (rs)
          target = T::divideByScale(valueAt(Ax, valueMap, p), rs[row]);
        else
          kluCopy(target, valueAt(Ax, valueMap, p));
      }
      upperDiag[k1] = pivot;
      continue;
    }
    Entry* lu = kluEntries<Entry>(numeric->luBlocks[blk]);
    for (int32_t k = 0; k < nk; ++k) {
      const int32_t column = symbolic->colPerm[k1 + k];
      int32_t poff = numeric->offStart[k1 + k];
      for (int32_t p = Ap[column]; p < Ap[column + 1]; ++p) {
        const int32_t row = Ai[p];
        const int32_t i = pinv[row] - k1;
        Entry& target = i < 0 ? offVal[poff++] : X[i];
        if (rs)
          target = T::divideByScale(valueAt(Ax, valueMap, p), rs[row]);
        else
          kluCopy(target, valueAt(Ax, valueMap, p));
      }
      const int32_t ulen = numeric->upperLen[k1 + k];
      const int32_t* ui = columnIndices(lu, numeric->upperStart[k1 + k]);
      Entry* ux = columnValues(lu, numeric->upperStart[k1 + k], ulen);
      KluColumnRun<Entry> run;
      for (int32_t p = 0; p < ulen; p += run.length) {
        // Consecutive U rows j, j + 1, ... may form a run of nested L columns.
        const int32_t j = ui[p];
        int32_t limit = 1;
        while (limit < kMaxColumnRun && p + limit < ulen && ui[p + limit] == j + limit)
          ++limit;
        findColumnRun(lu, numeric->lowerStart + k1, numeric->lowerLen + k1, j, limit, run);
        applyColumnRun<Entry, 1>(run, X, [&](int c, Entry* x) {
          Entry& cell = X[j + c];
          x[0] = cell;
          kluCopy(ux[p + c], cell);
          kluClear(cell);
        });
      }
      const Entry pivot = X[k];
      kluClear(X[k]);
      if (T::isZero(pivot)) {
        kluNoteSingular(common, k1 + k, column);
        if (common->haltIfSingular) {
          std::fill_n(X, nk, T::zero());
          return 0;
        }
      }
      upperDiag[k1 + k] = pivot;
      const int32_t len = numeric->lowerLen[k1 + k];
      const int32_t* li = columnIndices(lu, numeric->lowerStart[k1 + k]);
      Entry* lx = columnValues(lu, numeric->lowerStart[k1 + k], len);
      for (int32_t q = 0; q < len; ++q) {
        lx[q] = plainDivision ? T::divide(X[li[q]], pivot) : T::divideRefactorUnscaled(X[li[q]], pivot);
        kluClear(X[li[q]]);
      }
    }
  }
  if (scaling > 0)
    permuteScaleFactors(numeric);
  return 1;
}

} // namespace klu_detail
