// Numeric factorization of the sparse LU core, written once over the entry
// type: row scaling, the left-looking block kernel with threshold pivoting and
// pruning, the per-block storage, full factorization and refactorization.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "sparse/klu/KluCore.h"
#include "sparse/klu/KluEntry.h"
#include "sparse/klu/KluLuColumns.h"

namespace klu_detail {

inline void releaseNumeric(KluNumeric*& numeric, KluCommon* common) { kluFreeNumeric(&numeric, common); }
inline void releaseNumeric(KluNumericComplex*& numeric, KluCommon* common) {
  kluFreeNumericComplex(&numeric, common);
}

constexpr double kIntMax = std::numeric_limits<int32_t>::max();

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

// One diagonal block's view of the matrix and of the numeric record.
template <class Entry>
struct KluBlock {
  int32_t nk;
  int32_t k1;
  const int32_t* Ap;
  const int32_t* Ai;
  const Entry* Ax;
  const int32_t* valueMap;
  const int32_t* colPerm;    // symbolic column permutation (global)
  const int32_t* rowPermInv; // global inverse row permutation
  const Real80* rowScale;    // original row order; null without scaling
  int32_t* offStart;
  int32_t* offRow;
  Entry* offVal;
  int32_t* lowerStart; // block slices from here on
  int32_t* upperStart;
  int32_t* lowerLen;
  int32_t* upperLen;
  Entry* upperDiag;
  Entry* X;
  int32_t* iWork;
  int32_t* pivotPerm; // local pivot permutation (out)
  int32_t lnz;        // out
  int32_t unz;        // out
};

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

// Depth-first search from pivotal row j through the columns of L; appends
// reached non-pivotal rows to the L pattern and pushes finished pivotal rows
// onto the output stack (from `top` downwards). Returns the new top.
template <class Entry>
int32_t depthFirst(int32_t j, int32_t k, int32_t top, Entry* lu, const int32_t* lowerStart, const int32_t* lowerLen,
                   const int32_t* pinv, int32_t* stack, int32_t* flag, const int32_t* lpend, int32_t* lpos,
                   int32_t* lpattern, int32_t& plength) {
  int32_t head = 0;
  stack[0] = j;
  while (head >= 0) {
    j = stack[head];
    const int32_t jnew = pinv[j];
    assert(jnew >= 0 && jnew < k);
    if (flag[j] != k) {
      flag[j] = k;
      lpos[head] = lpend[jnew] == -1 ? lowerLen[jnew] : lpend[jnew];
    }
    const int32_t* li = columnIndices(lu, lowerStart[jnew]);
    bool descended = false;
    for (int32_t pos = --lpos[head]; pos >= 0; --pos) {
      const int32_t i = li[pos];
      if (flag[i] == k)
        continue;
      if (pinv[i] >= 0) {
        lpos[head] = pos;
        stack[++head] = i;
        descended = true;
        break;
      }
      flag[i] = k;
      lpattern[plength++] = i;
    }
    if (!descended) {
      --head;
      stack[--top] = j;
    }
  }
  return top;
}

// Left-looking LU of one block in storage of `size` units (grown as needed).
// Returns the units used; on failure the status says why.
template <class Entry>
uint64_t kernelT(KluBlock<Entry>& b, Entry*& lu, uint64_t& size, KluCommon* common) {
  using T = KluEntryTraits<Entry>;
  using Mag = typename T::Magnitude;
  using GrowthReal = typename T::GrowthReal;
  const int32_t n = b.nk;
  int32_t* pinv = b.iWork;
  int32_t* stack = b.iWork + n;
  int32_t* flag = b.iWork + 2 * n;
  int32_t* lpend = b.iWork + 3 * n;
  int32_t* lpos = b.iWork + 4 * n;
  int32_t* pblock = b.pivotPerm;
  Entry* X = b.X;
  for (int32_t i = 0; i < n; ++i) {
    kluClear(X[i]);
    flag[i] = -1;
    lpend[i] = -1;
    pblock[i] = i;
    pinv[i] = -i - 2;
  }
  const Mag pivrel = static_cast<Mag>(common->pivrel);
  const GrowthReal memGrowth = static_cast<GrowthReal>(common->memGrowth);
  const GrowthReal fourN1 = static_cast<GrowthReal>(4.0 * n + 1), twoN1 = static_cast<GrowthReal>(2.0 * n + 1);
  int32_t lnz = 0, unz = 0, firstFree = 0;
  uint64_t lup = 0;
  int32_t poff = b.offStart[b.k1];

  for (int32_t k = 0; k < n; ++k) {
    const uint64_t room = lup + indexUnits<Entry>(n - k) + indexUnits<Entry>(k) + (n - k) + k;
    if (room > size) {
      const GrowthReal candidate = fourN1 + memGrowth * static_cast<GrowthReal>(static_cast<double>(size));
      if (!(candidate * static_cast<GrowthReal>(1.00000001) <= static_cast<GrowthReal>(kIntMax))) {
        common->status = KluTooLarge;
        return size;
      }
      const auto grown = static_cast<uint64_t>(twoN1 + memGrowth * static_cast<GrowthReal>(static_cast<double>(size)));
      const int32_t before = common->status;
      common->status = KluOk;
      ++common->reallocCount;
      Entry* moved = static_cast<Entry*>(kluRealloc(grown, size, sizeof(Entry), lu, common));
      if (common->status != KluOk)
        return size;
      common->status = before;
      lu = moved;
      size = grown;
    }

    // Pattern of column k: the rows of L and, in topological order, of U.
    b.lowerStart[k] = static_cast<int32_t>(lup);
    int32_t* lpattern = columnIndices(lu, static_cast<int32_t>(lup));
    int32_t plength = 0, top = n;
    const int32_t column = b.colPerm[b.k1 + k];
    for (int32_t p = b.Ap[column]; p < b.Ap[column + 1]; ++p) {
      const int32_t i = b.rowPermInv[b.Ai[p]] - b.k1;
      if (i < 0 || flag[i] == k)
        continue;
      if (pinv[i] < 0) {
        flag[i] = k;
        lpattern[plength++] = i;
      } else {
        top = depthFirst(i, k, top, lu, b.lowerStart, b.lowerLen, pinv, stack, flag, lpend, lpos, lpattern, plength);
      }
    }

    // Scatter the scaled column into X; rows of earlier blocks are stored apart.
    for (int32_t p = b.Ap[column]; p < b.Ap[column + 1]; ++p) {
      const int32_t row = b.Ai[p];
      const int32_t i = b.rowPermInv[row] - b.k1;
      Entry* target;
      if (i < 0) {
        b.offRow[poff] = row;
        target = &b.offVal[poff++];
      } else {
        target = &X[i];
      }
      if (b.rowScale)
        *target = T::divideByScale(valueAt(b.Ax, b.valueMap, p), b.rowScale[row]);
      else
        kluCopy(*target, valueAt(b.Ax, b.valueMap, p));
    }
    b.offStart[b.k1 + k + 1] = poff;

    // Sparse triangular solve with the columns of L found above.
    for (int32_t s = top; s < n; ++s) {
      const int32_t j = stack[s];
      const int32_t jnew = pinv[j];
      const Entry xj = X[j];
      const int32_t len = b.lowerLen[jnew];
      const int32_t* li = columnIndices(lu, b.lowerStart[jnew]);
      const Entry* lx = columnValues(lu, b.lowerStart[jnew], len);
      for (int32_t p = 0; p < len; ++p)
        T::multiplySubtract(X[li[p]], lx[p], xj);
    }

    // Pivot choice: the diagonal when it is large enough, else the largest.
    const int32_t diagRow = pblock[k];
    int32_t pivotRow;
    Entry pivot;
    int32_t llen;
    if (plength == 0) {
      if (common->haltIfSingular) {
        common->status = KluSingular;
        if (common->numericalRank == -1) {
          common->numericalRank = b.k1 + k;
          common->singularCol = b.colPerm[b.k1 + k];
        }
        return size;
      }
      while (pinv[firstFree] >= 0)
        ++firstFree;
      pivotRow = firstFree;
      pivot = T::zero();
      llen = 0;
    } else {
      llen = plength - 1;
      const int32_t last = lpattern[llen];
      const Entry xlast = X[last];
      kluClear(X[last]);
      Entry* lx = columnValues(lu, static_cast<int32_t>(lup), llen);
      int32_t diagPos = -1, maxPos = -1;
      Mag maxAbs = -1;
      for (int32_t p = 0; p < llen; ++p) {
        const int32_t i = lpattern[p];
        kluCopy(lx[p], X[i]);
        kluClear(X[i]);
        const Mag a = T::magnitude(lx[p]);
        if (i == diagRow)
          diagPos = p;
        if (a > maxAbs) {
          maxAbs = a;
          maxPos = p;
        }
      }
      const Mag lastAbs = T::magnitude(xlast);
      const bool lastLargest = lastAbs > maxAbs;
      const Mag threshold = pivrel * (lastLargest ? lastAbs : maxAbs);
      int32_t chosen; // position in the list, or -1 for the last row
      if (last == diagRow && lastAbs >= threshold)
        chosen = -1;
      else if (diagPos >= 0 && T::magnitude(lx[diagPos]) >= threshold)
        chosen = diagPos;
      else
        chosen = lastLargest ? -1 : maxPos;
      if (chosen < 0) {
        pivotRow = last;
        pivot = xlast;
      } else {
        pivotRow = lpattern[chosen];
        pivot = lx[chosen];
        lpattern[chosen] = last;
        lx[chosen] = xlast;
      }
      if (T::isZero(pivot)) {
        common->status = KluSingular;
        if (common->numericalRank == -1) {
          common->numericalRank = b.k1 + k;
          common->singularCol = b.colPerm[b.k1 + k];
        }
        if (common->haltIfSingular)
          return size;
      } else {
        for (int32_t p = 0; p < llen; ++p)
          lx[p] = T::divide(lx[p], pivot);
      }
    }
    if (plength == 0) {
      common->status = KluSingular;
      if (common->numericalRank == -1) {
        common->numericalRank = b.k1 + k;
        common->singularCol = b.colPerm[b.k1 + k];
      }
    }
    b.lowerLen[k] = llen;

    // Column k of U, rows stored as pivot positions.
    const int32_t ulen = n - top;
    const uint64_t ustart = lup + indexUnits<Entry>(llen) + llen;
    b.upperStart[k] = static_cast<int32_t>(ustart);
    int32_t* ui = columnIndices(lu, static_cast<int32_t>(ustart));
    Entry* ux = columnValues(lu, static_cast<int32_t>(ustart), ulen);
    for (int32_t s = top, p = 0; s < n; ++s, ++p) {
      const int32_t j = stack[s];
      ui[p] = pinv[j];
      kluCopy(ux[p], X[j]);
      kluClear(X[j]);
    }
    b.upperLen[k] = ulen;
    b.upperDiag[k] = pivot;

    if (pivotRow != diagRow) {
      ++common->offDiagPivots;
      if (pinv[diagRow] < 0) {
        const int32_t position = -pinv[pivotRow] - 2;
        pblock[position] = diagRow;
        pinv[diagRow] = -position - 2;
      }
    }
    pblock[k] = pivotRow;
    pinv[pivotRow] = k;

    // Symmetric pruning: columns of L that hold the pivot row need only
    // their pivotal rows searched from now on.
    for (int32_t p = 0; p < ulen; ++p) {
      const int32_t jnew = ui[p];
      if (lpend[jnew] != -1)
        continue;
      const int32_t len = b.lowerLen[jnew];
      int32_t* li = columnIndices(lu, b.lowerStart[jnew]);
      Entry* lx = columnValues(lu, b.lowerStart[jnew], len);
      for (int32_t q = 0; q < len; ++q) {
        if (li[q] != pivotRow)
          continue;
        int32_t head = 0, tail = len;
        while (head < tail) {
          if (pinv[li[head]] >= 0) {
            ++head;
          } else {
            --tail;
            std::swap(li[head], li[tail]);
            std::swap(lx[head], lx[tail]);
          }
        }
        lpend[jnew] = tail;
        break;
      }
    }

    lnz += llen + 1;
    unz += ulen + 1;
    lup = ustart + indexUnits<Entry>(ulen) + ulen;
  }

  // Rows of L become pivot positions, and each column is sorted by them (its
  // values follow through X, which is zero here) so that the refactorization
  // and the solves can recognise columns with the same rows; the order of a
  // column's entries changes no result of this factorization.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t len = b.lowerLen[k];
    int32_t* li = columnIndices(lu, b.lowerStart[k]);
    Entry* lx = columnValues(lu, b.lowerStart[k], len);
    for (int32_t p = 0; p < len; ++p) {
      li[p] = pinv[li[p]];
      kluCopy(X[li[p]], lx[p]);
    }
    std::sort(li, li + len);
    for (int32_t p = 0; p < len; ++p) {
      kluCopy(lx[p], X[li[p]]);
      kluClear(X[li[p]]);
    }
  }
  b.lnz = lnz;
  b.unz = unz;
  return lup;
}

// Storage for one block (reused while its capacity covers the estimate) and
// its kernel. `capacity` is the number of units the storage holds.
template <class Entry>
uint64_t factorBlockT(KluBlock<Entry>& b, double estimate, Entry*& lu, uint64_t& capacity, KluCommon* common) {
  const int32_t nPrime = std::max(b.nk, 1);
  const double entries = b.Ap[b.k1 + nPrime] - b.Ap[b.k1];
  double lsizeReal = estimate <= 0 ? std::max(-estimate, 1.0) * entries + nPrime : estimate;
  lsizeReal = std::min(lsizeReal, kIntMax);
  int64_t lsize = static_cast<int64_t>(lsizeReal);
  lsize = std::max<int64_t>(lsize, nPrime + 1);
  lsize = std::min<int64_t>({lsize, (static_cast<int64_t>(nPrime) * nPrime + nPrime) / 2, INT32_MAX});
  const uint64_t units = 2 * (indexUnits<Entry>(static_cast<uint64_t>(lsize)) + static_cast<uint64_t>(lsize));
  const double unitsReal = static_cast<double>(units);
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
    if (!storage) {
      common->status = KluOutOfMemory;
      return 0;
    }
    lu = storage;
    capacity = units;
  }
  const uint64_t used = kernelT(b, lu, capacity, common);
  if (common->status < KluOk) {
    lu = static_cast<Entry*>(kluFree(lu, capacity, sizeof(Entry), common));
    capacity = 0;
    return 0;
  }
  return used;
}

template <class Entry>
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
  common->status = KluOk;
  common->numericalRank = -1;
  common->singularCol = -1;
  common->reallocCount = 0;
  common->offDiagPivots = 0;
  for (int32_t k = 0; k < n; ++k)
    numeric->rowPermInv[symbolic->rowPerm[k]] = k;
  int32_t lnz = 0, unz = 0, maxLnz = 1, maxUnz = 1;
  numeric->offStart[0] = 0;

  if (scaling >= 0 &&
      !scaleT(scaling, n, Ap, Ai, Ax, numeric->rowScale, numeric->rowPerm, common, valueMap)) {
    releaseNumeric(numeric, common);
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
        common->status = KluSingular;
        if (common->numericalRank == -1) {
          common->numericalRank = k1;
          common->singularCol = column;
        }
        halted = common->haltIfSingular != 0;
      }
      continue;
    }
    const double estimate =
        symbolic->blockLnz[blk] < 0 ? -common->initMem : nk + common->initMemAmd * symbolic->blockLnz[blk];
    int32_t* pivotPerm = numeric->iWork + 5 * symbolic->maxBlock;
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
                      kluEntries<Entry>(numeric->xWork),
                      numeric->iWork,
                      pivotPerm,
                      0,
                      0};
    Entry* lu = kluEntries<Entry>(numeric->luBlocks[blk]);
    numeric->luUsed[blk] = factorBlockT(b, estimate, lu, numeric->luCapacity[blk], common);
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
    if (symbolic->blockLnz[blk] == -1)
      symbolic->blockLnz[blk] = std::max(b.lnz, b.unz);
    for (int32_t k = 0; k < nk; ++k)
      numeric->rowPerm[k1 + k] = symbolic->rowPerm[pivotPerm[k] + k1];
  }

  if (!halted) {
    numeric->lnz = lnz;
    numeric->unz = unz;
    numeric->maxLnzBlock = maxLnz;
    numeric->maxUnzBlock = maxUnz;
    for (int32_t k = 0; k < n; ++k)
      numeric->rowPermInv[numeric->rowPerm[k]] = k;
    if (scaling > 0)
      permuteScaleFactors(numeric);
    for (int32_t p = 0; p < symbolic->nzOff; ++p)
      numeric->offRow[p] = numeric->rowPermInv[numeric->offRow[p]];
  }

  if (common->status == KluSingular) {
    if (common->haltIfSingular)
      releaseNumeric(numeric, common);
    return 0;
  }
  common->numericalRank = n;
  common->singularCol = n;
  return 1;
}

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
        common->status = KluSingular;
        if (common->numericalRank == -1) {
          common->numericalRank = k1 + k;
          common->singularCol = column;
        }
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
