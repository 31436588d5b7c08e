// The refactorization's scatter map, written once over the entry slot: for
// every stored value, the cell it is read from and where it goes in the
// pivot order of the last factorization.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sparse/klu/KluRecords.h"

namespace klu_detail {

// Fills the numeric record's scatter map from the pattern (Ap, Ai), the value
// map (null: stored position p is cell p) and the record's pivot order. The
// values of each pivot column go in stored order, as the refactorization met
// them when it walked the pattern itself, except that in a block of several
// columns the pivot row's value (its last, should the row repeat) moves to
// the front, so that the refactorization tests for it once per column
// rather than once per value. False, leaving the map unfilled,
// when the pattern is not the one the record was factored with: a row out of
// range, a value below its diagonal block, or off-diagonal values that do not
// fill the column's share of offVal exactly.
template <class Slot>
bool fillScatterMap(const int32_t* Ap, const int32_t* Ai, const int32_t* valueMap, const KluSymbolic* symbolic,
                    KluNumericT<Slot>* numeric) {
  numeric->scatterFilled = 0;
  const int32_t n = symbolic->n;
  if (!Ap || !Ai || Ap[0] != 0 || Ap[n] != symbolic->nz)
    return false;
  const int32_t* pinv = numeric->rowPermInv;
  KluScatterEntry* entries = numeric->scatterEntries;
  int32_t q = 0;
  for (int32_t blk = 0; blk < symbolic->numBlocks; ++blk) {
    const int32_t k1 = symbolic->blockBounds[blk], k2 = symbolic->blockBounds[blk + 1];
    for (int32_t k = k1; k < k2; ++k) {
      numeric->scatterStart[k] = q;
      const int32_t column = symbolic->colPerm[k];
      int32_t poff = numeric->offStart[k];
      for (int32_t p = Ap[column]; p < Ap[column + 1]; ++p) {
        const int32_t row = Ai[p];
        if (row < 0 || row >= n)
          return false;
        const int32_t cell = valueMap ? valueMap[p] : p;
        const int32_t i = pinv[row] - k1;
        if (i < 0) {
          if (poff == numeric->offStart[k + 1])
            return false;
          numeric->scatterOff[poff++] = cell;
          continue;
        }
        if (i >= k2 - k1 || q == numeric->scatterCapacity)
          return false;
        entries[q++] = {cell, i};
      }
      if (poff != numeric->offStart[k + 1])
        return false;
      if (k2 - k1 > 1)
        for (int32_t f = q - 1; f >= numeric->scatterStart[k]; --f)
          if (entries[f].row == k - k1) {
            std::rotate(entries + numeric->scatterStart[k], entries + f, entries + f + 1);
            break;
          }
    }
  }
  numeric->scatterStart[n] = q;
  numeric->scatterValueMap = valueMap;
  numeric->scatterFilled = 1;
  return true;
}

} // namespace klu_detail
