// The left-looking LU kernel of one diagonal block, written once over the
// entry type: pattern search, sparse triangular solve, threshold pivoting that
// prefers the diagonal, and symmetric pruning, one named step each. The dense
// accumulator X is held in the given cells (KluValueCells.h); the L and U
// values it leaves are plain entries.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>

#include "sparse/klu/KluCore.h"
#include "sparse/klu/KluEntry.h"
#include "sparse/klu/KluLuColumns.h"
#include "sparse/klu/KluScaleT.h"
#include "sparse/klu/KluValueCells.h"

namespace klu_detail {

constexpr double kIntMax = std::numeric_limits<int32_t>::max();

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
  uint8_t* nestedRun;
  Entry* X;
  int32_t* iWork;
  int32_t* pivotPerm; // local pivot permutation (out)
  int32_t lnz;        // out
  int32_t unz;        // out
};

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

// Left-looking LU of one block in storage of `size` units (grown as needed),
// X held in `Cells`. run() returns the units used; on failure the status says
// why. It sets `nonFinite` when a value scattered into X is infinite or NaN.
template <class Entry, class Cells>
class BlockKernel {
  using T = KluEntryTraits<Entry>;
  using Mag = typename T::Magnitude;
  using GrowthReal = typename T::GrowthReal;
  using Cell = typename Cells::Cell;

public:
  BlockKernel(KluBlock<Entry>& b, Entry*& lu, uint64_t& size, KluCommon* common)
      : b_(b), lu_(lu), size_(size), common_(common), n_(b.nk), pinv_(b.iWork), stack_(b.iWork + n_),
        flag_(b.iWork + 2 * n_), lpend_(b.iWork + 3 * n_), lpos_(b.iWork + 4 * n_), pblock_(b.pivotPerm),
        X_(reinterpret_cast<Cell*>(b.X)),
        pivrel_(static_cast<Mag>(common->pivrel)), memGrowth_(static_cast<GrowthReal>(common->memGrowth)),
        fourN1_(static_cast<GrowthReal>(4.0 * n_ + 1)), twoN1_(static_cast<GrowthReal>(2.0 * n_ + 1)),
        poff_(b.offStart[b.k1]) {}

  uint64_t run(bool& nonFinite) {
    initialise();
    for (int32_t k = 0; k < n_; ++k) {
      if (!makeRoom(k)) {
        nonFinite = !finite_;
        return size_;
      }
      b_.lowerStart[k] = static_cast<int32_t>(lup_);
      int32_t* lpattern = columnIndices(lu_, static_cast<int32_t>(lup_));
      const int32_t column = b_.colPerm[b_.k1 + k];
      int32_t plength = 0;
      const int32_t top = findPattern(k, column, lpattern, plength);
      scatterColumn(k, column);
      eliminate(top);
      Pivot pivot;
      if (!choosePivot(k, lpattern, plength, pivot)) {
        nonFinite = !finite_;
        return size_;
      }
      b_.lowerLen[k] = pivot.llen;
      const int32_t* ui = storeUpperColumn(k, top, pivot);
      recordPivot(k, pivot.row);
      prune(ui, n_ - top, pivot.row);
      lnz_ += pivot.llen + 1;
      unz_ += n_ - top + 1;
    }
    sortLowerColumns();
    findNestedRuns(n_, lu_, b_.lowerStart, b_.lowerLen, b_.nestedRun);
    nonFinite = !finite_;
    b_.lnz = lnz_;
    b_.unz = unz_;
    return lup_;
  }

private:
  struct Pivot {
    int32_t row;
    Entry value;
    int32_t llen; // entries left in the L column
  };

  void initialise() {
    for (int32_t i = 0; i < n_; ++i) {
      Cells::clear(X_[i]);
      flag_[i] = -1;
      lpend_[i] = -1;
      pblock_[i] = i;
      pinv_[i] = -i - 2;
    }
  }

  // Grows the storage when column k might not fit; false when it cannot grow.
  bool makeRoom(int32_t k) {
    const uint64_t room = lup_ + indexUnits<Entry>(n_ - k) + indexUnits<Entry>(k) + (n_ - k) + k;
    if (room <= size_)
      return true;
    const GrowthReal candidate = fourN1_ + memGrowth_ * static_cast<GrowthReal>(static_cast<double>(size_));
    if (!(candidate * static_cast<GrowthReal>(1.00000001) <= static_cast<GrowthReal>(kIntMax))) {
      common_->status = KluTooLarge;
      return false;
    }
    const auto grown = static_cast<uint64_t>(twoN1_ + memGrowth_ * static_cast<GrowthReal>(static_cast<double>(size_)));
    const int32_t before = common_->status;
    common_->status = KluOk;
    ++common_->reallocCount;
    Entry* moved = static_cast<Entry*>(kluRealloc(grown, size_, sizeof(Entry), lu_, common_));
    if (common_->status != KluOk)
      return false;
    common_->status = before;
    lu_ = moved;
    size_ = grown;
    return true;
  }

  // Pattern of column k: the rows of L into lpattern and, in topological
  // order, the rows of U on the stack from the returned top upwards.
  int32_t findPattern(int32_t k, int32_t column, int32_t* lpattern, int32_t& plength) {
    int32_t top = n_;
    for (int32_t p = b_.Ap[column]; p < b_.Ap[column + 1]; ++p) {
      const int32_t i = b_.rowPermInv[b_.Ai[p]] - b_.k1;
      if (i < 0 || flag_[i] == k)
        continue;
      if (pinv_[i] < 0) {
        flag_[i] = k;
        lpattern[plength++] = i;
      } else {
        top = depthFirst(i, k, top, lu_, b_.lowerStart, b_.lowerLen, pinv_, stack_, flag_, lpend_, lpos_, lpattern,
                         plength);
      }
    }
    return top;
  }

  // Scatters the scaled column into X; rows of earlier blocks are stored apart.
  void scatterColumn(int32_t k, int32_t column) {
    for (int32_t p = b_.Ap[column]; p < b_.Ap[column + 1]; ++p) {
      const int32_t row = b_.Ai[p];
      const int32_t i = b_.rowPermInv[row] - b_.k1;
      const Entry& v = valueAt(b_.Ax, b_.valueMap, p);
      if (i < 0) {
        b_.offRow[poff_] = row;
        Entry& target = b_.offVal[poff_++];
        if (b_.rowScale)
          target = T::divideByScale(v, b_.rowScale[row]);
        else
          kluCopy(target, v);
        continue;
      }
      finite_ &= Cells::isFinite(v);
      if (b_.rowScale)
        Cells::store(X_[i], T::divideByScale(v, b_.rowScale[row]));
      else
        Cells::copyIn(X_[i], v);
    }
    b_.offStart[b_.k1 + k + 1] = poff_;
  }

  // Sparse triangular solve with the columns of L of the U pattern.
  void eliminate(int32_t top) {
    Cell* X = X_;
    Entry* lu = lu_;
    for (int32_t s = top; s < n_; ++s) {
      const int32_t j = stack_[s];
      const int32_t jnew = pinv_[j];
      const Entry xj = Cells::load(X[j]);
      const int32_t len = b_.lowerLen[jnew];
      const int32_t* li = columnIndices(lu, b_.lowerStart[jnew]);
      const Entry* lx = columnValues(lu, b_.lowerStart[jnew], len);
      for (int32_t p = 0; p < len; ++p) {
        Entry t = Cells::load(X[li[p]]);
        T::multiplySubtract(t, lx[p], xj);
        Cells::store(X[li[p]], t);
      }
    }
  }

  // The diagonal when it is large enough, else the largest candidate; the
  // candidates leave X for the L column, which is divided by the pivot.
  // False when a zero pivot stops the factorization.
  bool choosePivot(int32_t k, int32_t* lpattern, int32_t plength, Pivot& pivot) {
    const int32_t diagRow = pblock_[k];
    if (plength == 0) {
      kluNoteSingular(common_, b_.k1 + k, b_.colPerm[b_.k1 + k]);
      if (common_->haltIfSingular)
        return false;
      while (pinv_[firstFree_] >= 0)
        ++firstFree_;
      pivot = {firstFree_, T::zero(), 0};
      return true;
    }
    const int32_t llen = plength - 1;
    const int32_t last = lpattern[llen];
    const Entry xlast = Cells::load(X_[last]);
    Cells::clear(X_[last]);
    Entry* lx = columnValues(lu_, static_cast<int32_t>(lup_), llen);
    int32_t diagPos = -1, maxPos = -1;
    Mag maxAbs = -1;
    for (int32_t p = 0; p < llen; ++p) {
      const int32_t i = lpattern[p];
      Cells::copyOut(lx[p], X_[i]);
      Cells::clear(X_[i]);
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
    const Mag threshold = pivrel_ * (lastLargest ? lastAbs : maxAbs);
    int32_t chosen; // position in the list, or -1 for the last row
    if (last == diagRow && lastAbs >= threshold)
      chosen = -1;
    else if (diagPos >= 0 && T::magnitude(lx[diagPos]) >= threshold)
      chosen = diagPos;
    else
      chosen = lastLargest ? -1 : maxPos;
    pivot.llen = llen;
    if (chosen < 0) {
      pivot.row = last;
      pivot.value = xlast;
    } else {
      pivot.row = lpattern[chosen];
      pivot.value = lx[chosen];
      lpattern[chosen] = last;
      lx[chosen] = xlast;
    }
    if (T::isZero(pivot.value)) {
      kluNoteSingular(common_, b_.k1 + k, b_.colPerm[b_.k1 + k]);
      return !common_->haltIfSingular;
    }
    for (int32_t p = 0; p < llen; ++p)
      lx[p] = T::divide(lx[p], pivot.value);
    return true;
  }

  // Column k of U from X, its rows stored as pivot positions, ends the
  // column's storage; returns the rows.
  const int32_t* storeUpperColumn(int32_t k, int32_t top, const Pivot& pivot) {
    const int32_t ulen = n_ - top;
    const uint64_t ustart = lup_ + indexUnits<Entry>(pivot.llen) + pivot.llen;
    b_.upperStart[k] = static_cast<int32_t>(ustart);
    int32_t* ui = columnIndices(lu_, static_cast<int32_t>(ustart));
    Entry* ux = columnValues(lu_, static_cast<int32_t>(ustart), ulen);
    for (int32_t s = top, p = 0; s < n_; ++s, ++p) {
      const int32_t j = stack_[s];
      ui[p] = pinv_[j];
      Cells::copyOut(ux[p], X_[j]);
      Cells::clear(X_[j]);
    }
    b_.upperLen[k] = ulen;
    b_.upperDiag[k] = pivot.value;
    lup_ = ustart + indexUnits<Entry>(ulen) + ulen;
    return ui;
  }

  // The pivot row takes position k; a diagonal row passed over takes the
  // place the pivot row held in the permutation.
  void recordPivot(int32_t k, int32_t pivotRow) {
    const int32_t diagRow = pblock_[k];
    if (pivotRow != diagRow) {
      ++common_->offDiagPivots;
      if (pinv_[diagRow] < 0) {
        const int32_t position = -pinv_[pivotRow] - 2;
        pblock_[position] = diagRow;
        pinv_[diagRow] = -position - 2;
      }
    }
    pblock_[k] = pivotRow;
    pinv_[pivotRow] = k;
  }

  // Symmetric pruning: columns of L that hold the pivot row need only their
  // pivotal rows searched from now on.
  void prune(const int32_t* ui, int32_t ulen, int32_t pivotRow) {
    for (int32_t p = 0; p < ulen; ++p) {
      const int32_t jnew = ui[p];
      if (lpend_[jnew] != -1)
        continue;
      const int32_t len = b_.lowerLen[jnew];
      int32_t* li = columnIndices(lu_, b_.lowerStart[jnew]);
      Entry* lx = columnValues(lu_, b_.lowerStart[jnew], len);
      for (int32_t q = 0; q < len; ++q) {
        if (li[q] != pivotRow)
          continue;
        int32_t head = 0, tail = len;
        while (head < tail) {
          if (pinv_[li[head]] >= 0) {
            ++head;
          } else {
            --tail;
            std::swap(li[head], li[tail]);
            std::swap(lx[head], lx[tail]);
          }
        }
        lpend_[jnew] = tail;
        break;
      }
    }
  }

  // Rows of L become pivot positions, and each column is sorted by them (its
  // values follow through X, which is zero here and is seen as plain entries
  // for these byte copies) so that the refactorization and the solves can
  // recognise columns with the same rows; the order of a column's entries
  // changes no result of this factorization.
  void sortLowerColumns() {
    Entry* scratch = reinterpret_cast<Entry*>(X_);
    for (int32_t k = 0; k < n_; ++k) {
      const int32_t len = b_.lowerLen[k];
      int32_t* li = columnIndices(lu_, b_.lowerStart[k]);
      Entry* lx = columnValues(lu_, b_.lowerStart[k], len);
      for (int32_t p = 0; p < len; ++p) {
        li[p] = pinv_[li[p]];
        kluCopy(scratch[li[p]], lx[p]);
      }
      std::sort(li, li + len);
      for (int32_t p = 0; p < len; ++p) {
        kluCopy(lx[p], scratch[li[p]]);
        kluClear(scratch[li[p]]);
      }
    }
  }

  KluBlock<Entry>& b_;
  Entry*& lu_;
  uint64_t& size_;
  KluCommon* common_;
  const int32_t n_;
  int32_t* const pinv_;   // local pivot inverse; -i - 2 while row i is not pivotal
  int32_t* const stack_;  // depth-first search stack, then the U pattern
  int32_t* const flag_;   // column that last visited each row
  int32_t* const lpend_;  // pruned length of each L column, -1 when unpruned
  int32_t* const lpos_;   // search position per stack level
  int32_t* const pblock_; // local pivot permutation
  Cell* const X_;
  const Mag pivrel_;
  const GrowthReal memGrowth_;
  const GrowthReal fourN1_, twoN1_;
  int32_t poff_;
  int32_t lnz_ = 0, unz_ = 0, firstFree_ = 0;
  bool finite_ = true;
  uint64_t lup_ = 0;
};

} // namespace klu_detail
