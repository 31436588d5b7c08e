// Numeric factorization of the sparse LU core, written once over the entry
// type: the storage of each diagonal block and its kernel, singleton blocks,
// the off-diagonal part and the final pivot order.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sparse/klu/KluCore.h"
#include "sparse/klu/KluEntry.h"
#include "sparse/klu/KluKernelT.h"
#include "sparse/klu/KluNumericAllocT.h"
#include "sparse/klu/KluScaleT.h"
#include "sparse/klu/KluValueCells.h"

namespace klu_detail {

// Factorizes the matrix one diagonal block at a time and leaves L, U, the off-diagonal entries and
// the final pivot order in the numeric record. factorT handles a block of order one in place and
// passes a larger one to factorBlockT, which sizes its storage, runs the kernel and trims what is
// left over. The steps report through common->status, where a value below KluOk is an error and
// KluSingular is not. Rows are renumbered to the new pivot order only after the last block.
template <class Slot>
void releaseNumeric(KluNumericT<Slot>*& numeric, KluCommon* common) {
  freeNumeric(&numeric, common);
}

// The integer work of the block kernels, held while a factorization runs:
// the refactorization and the solves do without it.
struct FactorWork {
  FactorWork(std::size_t count, KluCommon* common)
      : block(allocArray<int32_t>(count, common)), count(count), common(common) {}
  ~FactorWork() { freeArray(block, count, common); }
  FactorWork(const FactorWork&) = delete;
  FactorWork& operator=(const FactorWork&) = delete;
  int32_t* block;
  std::size_t count;
  KluCommon* common;
};

// The storage of a block keeps only the units its factors use: the estimate
// it was sized by allows for fill that may not come. When the smaller block
// cannot be had the storage stays as it was.
template <class Entry>
void shrinkToUsed(Entry*& lu, uint64_t& capacity, uint64_t used, KluCommon* common) {
  // At least one unit is kept, so the reallocation never asks for an empty block.
  const uint64_t kept = std::max<uint64_t>(used, 1);
  if (kept >= capacity)
    return;
  // The status may already hold KluSingular. It is set aside so that the test below sees only this
  // reallocation, then put back, since failing to shrink is no error.
  const int32_t before = common->status;
  common->status = KluOk;
  auto* shrunk = static_cast<Entry*>(kluRealloc(kept, capacity, sizeof(Entry), lu, common));
  if (common->status == KluOk) {
    lu = shrunk;
    capacity = kept;
  }
  common->status = before;
}

// The block kernel with X in the fastest cells that hold its values exactly
// (runSplitOrPlain), the counts and status a discarded attempt left reset.
template <class Entry, KluCells allowed>
uint64_t runBlockKernel(KluBlock<Entry>& b, Entry*& lu, uint64_t& capacity, KluCommon* common) {
  // The memory counters are not among the fields reset below, because storage that a discarded
  // attempt has grown stays in lu and capacity for the next one.
  const KluCommon before = *common;
  uint64_t used = 0;
  runSplitOrPlain<Entry, allowed>([&](auto cells, bool& nonFinite) {
    common->status = before.status;
    common->numericalRank = before.numericalRank;
    common->singularCol = before.singularCol;
    common->offDiagPivots = before.offDiagPivots;
    common->reallocCount = before.reallocCount;
    used = BlockKernel<Entry, decltype(cells)>(b, lu, capacity, common).run(nonFinite);
    return 1;
  });
  return used;
}

// Storage for one block (reused while its capacity covers the estimate) and
// its kernel. `capacity` is the number of units the storage holds.
template <class Entry, KluCells allowed>
uint64_t factorBlockT(KluBlock<Entry>& b, double estimate, Entry*& lu, uint64_t& capacity, KluCommon* common) {
  const int32_t nPrime = std::max(b.nk, 1);
  const double entries = b.Ap[b.k1 + nPrime] - b.Ap[b.k1];
  // A positive estimate is an entry count; otherwise its negative multiplies the block's matrix
  // entries. Estimate -10, 50 entries and nk 20 give 10 * 50 + 20 = 520, which the triangle bound
  // below cuts to (400 + 20) / 2 = 210.
  double lsizeReal = estimate <= 0 ? std::max(-estimate, 1.0) * entries + nPrime : estimate;
  lsizeReal = std::min(lsizeReal, kIntMax);
  int64_t lsize = static_cast<int64_t>(lsizeReal);
  lsize = std::max<int64_t>(lsize, nPrime + 1);
  lsize = std::min<int64_t>({lsize, (static_cast<int64_t>(nPrime) * nPrime + nPrime) / 2, INT32_MAX});
  const uint64_t units = 2 * (indexUnits<Entry>(static_cast<uint64_t>(lsize)) + static_cast<uint64_t>(lsize));
  const double unitsReal = static_cast<double>(units);
  // Column starts are int32_t offsets in units, so the total must fit that type, with a small
  // margin.
  const bool usable = unitsReal * 1.00000001 <= kIntMax;

  if (capacity < units) {
    Entry* storage = nullptr;
    if (usable) {
      const int32_t before = common->status;
      common->status = KluOk;
      storage = static_cast<Entry*>(lu ? kluRealloc(units, capacity, sizeof(Entry), lu, common)
                                       : kluMalloc(units, sizeof(Entry), common));
      if (common->status != KluOk)
        storage = nullptr;
      else
        common->status = before;
    }
    // After a failed reallocation lu and capacity still describe the old block, so the caller can
    // release it with the right size.
    if (!storage) {
      common->status = KluOutOfMemory;
      return 0;
    }
    lu = storage;
    capacity = units;
  }
  const uint64_t used = runBlockKernel<Entry, allowed>(b, lu, capacity, common);
  if (common->status < KluOk) {
    lu = static_cast<Entry*>(kluFree(lu, capacity, sizeof(Entry), common));
    capacity = 0;
    return 0;
  }
  shrinkToUsed(lu, capacity, used, common);
  return used;
}

// Returns 1 only when no singular pivot was noted. With haltIfSingular off a singular matrix still
// gets all its blocks factorized and keeps its record, but the call returns 0. A null numeric
// returns 0 without touching the status.
template <class Entry, KluCells allowed = KluCells::Fastest>
int factorT(const int32_t* Ap, const int32_t* Ai, const Entry* Ax, const int32_t* valueMap,
            KluNumericOf<Entry>* numeric, KluSymbolic* symbolic, KluCommon* common) {
  using T = KluEntryTraits<Entry>;
  if (!common)
    return 0;
  if (!symbolic) {
    common->status = KluInvalid;
    return 0;
  }
  if (!numeric)
    return 0;
  const int32_t n = symbolic->n;
  const int scaling = common->scaling;
  numeric->rowScale = scaling <= 0 ? nullptr : numeric->rowScaleStore;
  std::fill_n(numeric->luSplit, symbolic->numBlocks, kLuPlain);
  // A new pivot order moves the values' destinations.
  numeric->scatterFilled = 0;
  common->status = KluOk;
  common->numericalRank = -1;
  common->singularCol = -1;
  common->reallocCount = 0;
  common->offDiagPivots = 0;
  for (int32_t k = 0; k < n; ++k)
    numeric->rowPermInv[symbolic->rowPerm[k]] = k;
  int32_t lnz = 0, unz = 0, maxLnz = 1, maxUnz = 1;
  numeric->offStart[0] = 0;

  // Mode 0 still calls scaleT, with no factor array to fill; a negative mode skips it. rowPerm is
  // lent as work space, since its real contents are written later.
  if (scaling >= 0 &&
      !scaleT(scaling, n, Ap, Ai, Ax, numeric->rowScale, numeric->rowPerm, common, valueMap)) {
    releaseNumeric(numeric, common);
    return 0;
  }

  FactorWork iWork(6 * static_cast<std::size_t>(symbolic->maxBlock), common);
  if (!iWork.block) {
    releaseNumeric(numeric, common);
    common->status = KluOutOfMemory;
    return 0;
  }
  Entry* upperDiag = kluEntries<Entry>(numeric->upperDiag);
  Entry* offVal = kluEntries<Entry>(numeric->offVal);
  const Real80* rs = numeric->rowScale;
  bool halted = false;
  for (int32_t blk = 0; blk < symbolic->numBlocks && !halted; ++blk) {
    const int32_t k1 = symbolic->blockBounds[blk], k2 = symbolic->blockBounds[blk + 1], nk = k2 - k1;
    if (nk == 1) {
      const int32_t column = symbolic->colPerm[k1];
      int32_t poff = numeric->offStart[k1];
      Entry pivot = T::zero();
      for (int32_t p = Ap[column]; p < Ap[column + 1]; ++p) {
        const int32_t row = Ai[p];
        Entry v = valueAt(Ax, valueMap, p);
        if (rs)
          v = T::divideByScale(v, rs[row]);
        // A position before k1 belongs to an earlier block, so the entry goes to the off-diagonal
        // part. The pivot stays zero when no diagonal entry is stored.
        if (numeric->rowPermInv[row] < k1) {
          numeric->offRow[poff] = row;
          offVal[poff] = v;
          ++poff;
        } else {
          pivot = v;
        }
      }
      upperDiag[k1] = pivot;
      numeric->lowerLen[k1] = numeric->upperLen[k1] = 0;
      numeric->offStart[k1 + 1] = poff;
      numeric->rowPerm[k1] = symbolic->rowPerm[k1];
      ++lnz;
      ++unz;
      if (T::isZero(pivot)) {
        kluNoteSingular(common, k1, column);
        halted = common->haltIfSingular != 0;
      }
      continue;
    }
    // Without a count the negative sign makes initMem a multiplier in factorBlockT. With one, nk
    // 20, initMemAmd 1.2 and blockLnz 100 give 20 + 120 = 140 entries.
    const double estimate =
        symbolic->blockLnz[blk] < 0 ? -common->initMem : nk + common->initMemAmd * symbolic->blockLnz[blk];
    int32_t* pivotPerm = iWork.block + 5 * symbolic->maxBlock;
    KluBlock<Entry> b{nk,
                      k1,
                      Ap,
                      Ai,
                      Ax,
                      valueMap,
                      symbolic->colPerm,
                      numeric->rowPermInv,
                      rs,
                      numeric->offStart,
                      numeric->offRow,
                      offVal,
                      numeric->lowerStart + k1,
                      numeric->upperStart + k1,
                      numeric->lowerLen + k1,
                      numeric->upperLen + k1,
                      upperDiag + k1,
                      numeric->nestedRun + k1,
                      kluEntries<Entry>(numeric->xWork),
                      iWork.block,
                      pivotPerm,
                      0,
                      0};
    Entry* lu = kluEntries<Entry>(numeric->luBlocks[blk]);
    numeric->luUsed[blk] = factorBlockT<Entry, allowed>(b, estimate, lu, numeric->luCapacity[blk], common);
    // The block may have been moved or freed, so the record takes the current pointer before any
    // release.
    numeric->luBlocks[blk] = reinterpret_cast<typename T::Slot*>(lu);
    if (common->status < KluOk) {
      releaseNumeric(numeric, common);
      return 0;
    }
    if (common->status == KluSingular && common->haltIfSingular) {
      halted = true;
      continue;
    }
    lnz += b.lnz;
    unz += b.unz;
    maxLnz = std::max(maxLnz, b.lnz);
    maxUnz = std::max(maxUnz, b.unz);
    // The count found goes into the symbolic record, so the next factorization that uses it starts
    // from a real size.
    if (symbolic->blockLnz[blk] == -1)
      symbolic->blockLnz[blk] = std::max(b.lnz, b.unz);
    // pivotPerm counts from the block's start: with k1 = 4 and pivotPerm[0] = 2, the row in
    // symbolic->rowPerm[6] takes position 4.
    for (int32_t k = 0; k < nk; ++k)
      numeric->rowPerm[k1 + k] = symbolic->rowPerm[pivotPerm[k] + k1];
  }

  if (!halted) {
    numeric->lnz = lnz;
    numeric->unz = unz;
    numeric->maxLnzBlock = maxLnz;
    numeric->maxUnzBlock = maxUnz;
    // The inverse changes only now, because the blocks above look up rows in the order of the
    // analysis.
    for (int32_t k = 0; k < n; ++k)
      numeric->rowPermInv[numeric->rowPerm[k]] = k;
    if (scaling > 0)
      permuteScaleFactors(numeric);
    // Off-diagonal rows were stored under their original numbers and need the final inverse filled
    // just above.
    for (int32_t p = 0; p < symbolic->nzOff; ++p)
      numeric->offRow[p] = numeric->rowPermInv[numeric->offRow[p]];
  }

  if (common->status == KluSingular) {
    if (common->haltIfSingular)
      releaseNumeric(numeric, common);
    return 0;
  }
  // The value n, one past the last column, stands for no singular column.
  common->numericalRank = n;
  common->singularCol = n;
  return 1;
}

} // namespace klu_detail
