// Solves and pivot growth of the sparse LU core, written once over the entry
// type: block back-substitution with the off-diagonal part, four right-hand
// sides per pass, and the transposed (plain or conjugate) solve.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "sparse/klu/KluEntry.h"
#include "sparse/klu/KluLuColumns.h"
#include "sparse/klu/KluNumericAllocT.h"
#include "sparse/klu/KluScaleT.h"

namespace klu_detail {

template <class Entry>
inline Entry maybeConjugate(const Entry& x, bool conjugate) {
  return conjugate ? KluEntryTraits<Entry>::conjugate(x) : x;
}

// Shared rows below which the one-right-hand-side forward solve takes a run's
// columns one at a time.
constexpr int32_t kMinSharedRowsForRun = 3;

// Whether the one-right-hand-side forward solve takes column k on its own.
inline bool solvesColumnAlone(int32_t k, const int32_t* lowerLen, const uint8_t* nestedRun) {
  // A run repays its set-up only over enough shared rows; a shorter one goes
  // column by column, which gives the same values.
  return nestedRun[k] == 1 || lowerLen[k + nestedRun[k] - 1] < kMinSharedRowsForRun;
}

// The forward solve of one right-hand side over columns k, k + 1, ... that go
// alone, up to the first that starts a run (returned) or the end. Rows k + 1
// and k + 2, which the next two columns take as their x, stay in registers
// from their updates by column k (their first rows when present) instead of
// going through X, where a chain of such columns would wait for each store
// to come back; two rows, because a chain of pivots with a leaf column beside
// each reaches two rows ahead. The loop makes no call, so that the compiler
// keeps those values in registers rather than in memory.
template <class Entry, class XCells, class LuCells>
int32_t lowerSolveColumnsAlone(int32_t k, int32_t nk, const int32_t* lowerStart, const int32_t* lowerLen,
                               const uint8_t* nestedRun, Entry* lu, typename XCells::Cell* X) {
  using T = KluEntryTraits<Entry>;
  Entry x = XCells::load(X[k]);
  // Row k + 1 as the column before left it, when it updated it.
  Entry ahead{};
  bool heldAhead = false;
  for (;;) {
    // The rows and values not yet applied: the column's first rows are
    // taken off the front.
    int32_t len = lowerLen[k];
    const int32_t* rows = columnIndices(lu, lowerStart[k]);
    const typename LuCells::Cell* values = columnCells<LuCells>(lu, lowerStart[k], len);
    Entry next = ahead;
    bool heldNext = heldAhead;
    if (len > 0 && rows[0] == k + 1) {
      if (!heldNext)
        next = XCells::load(X[k + 1]);
      T::multiplySubtract(next, LuCells::load(values[0]), x);
      heldNext = true;
      ++rows;
      ++values;
      --len;
    }
    heldAhead = len > 0 && rows[0] == k + 2;
    if (heldAhead) {
      ahead = XCells::load(X[k + 2]);
      T::multiplySubtract(ahead, LuCells::load(values[0]), x);
      ++rows;
      ++values;
      --len;
    }
    applyColumn<XCells, LuCells>(rows, values, len, X, x);
    ++k;
    if (heldNext)
      XCells::store(X[k], next);
    if (k == nk || !solvesColumnAlone(k, lowerLen, nestedRun)) {
      if (heldAhead)
        XCells::store(X[k + 1], ahead);
      return k;
    }
    x = heldNext ? next : XCells::load(X[k]);
  }
}

template <class Entry, int NR, class XCells, class LuCells>
void lowerSolveT(int32_t nk, const int32_t* lowerStart, const int32_t* lowerLen, const uint8_t* nestedRun, Entry* lu,
                 typename XCells::Cell* X) {
  KluColumnRun<typename LuCells::Cell> run;
  for (int32_t k = 0; k < nk; k += run.length) {
    if constexpr (NR == 1)
      if (solvesColumnAlone(k, lowerLen, nestedRun)) {
        k = lowerSolveColumnsAlone<Entry, XCells, LuCells>(k, nk, lowerStart, lowerLen, nestedRun, lu, X);
        if (k == nk)
          break;
      }
    findColumnRun<LuCells>(lu, lowerStart, lowerLen, nestedRun, k, nk - k, run);
    applyColumnRun<XCells, LuCells, Entry, NR>(
        run, X,
        [&](int c, Entry* x) {
          for (int r = 0; r < NR; ++r)
            x[r] = XCells::load(X[(k + c) * NR + r]);
        },
        [&](int c, const Entry* x) {
          for (int r = 0; r < NR; ++r)
            XCells::store(X[(k + c) * NR + r], x[r]);
        });
  }
}

// Where a solve puts its solution: row k of right-hand side r goes to
// B[colPerm[k] + r * ldim].
template <class Entry>
struct KluSolutionRows {
  Entry* B;
  const int32_t* colPerm;
  int32_t ldim;
  Entry& at(int32_t k, int r) const { return B[colPerm[k] + r * ldim]; }
};

// Puts row k's solution into B straight from the register it was computed
// in, its only write: X no longer needs it, and split cells would take it
// apart only to have it put together again. Split cells check it for an
// infinity or a NaN, which they could not have held.
template <class Entry, int NR, class XCells>
void putSolution(const KluSolutionRows<Entry>& out, int32_t k, const Entry* x) {
  for (int r = 0; r < NR; ++r) {
    XCells::flagNonFinite(x[r]);
    out.at(k, r) = x[r];
  }
}

template <class Entry, int NR, class XCells, class LuCells>
void upperSolveT(int32_t nk, const int32_t* upperStart, const int32_t* upperLen, Entry* lu, const Entry* diag,
                 typename XCells::Cell* X, const KluSolutionRows<Entry>& out) {
  using T = KluEntryTraits<Entry>;
  // Rows k - 1 and k - 2, which the next two columns divide first, stay in
  // registers from their first update by column k to that division instead
  // of going through X. Two rows, because a chain of pivots with a leaf
  // column beside each reaches back two rows from one pivot to the next.
  Entry rowK[NR] = {}, rowK1[NR] = {};
  bool heldK = false, heldK1 = false;
  for (int32_t k = nk - 1; k >= 0; --k) {
    Entry xk[NR];
    for (int r = 0; r < NR; ++r)
      xk[r] = T::divide(heldK ? rowK[r] : XCells::load(X[k * NR + r]), diag[k]);
    putSolution<Entry, NR, XCells>(out, k, xk);
    Entry rowK2[NR] = {};
    bool heldK2 = false;
    const int32_t len = upperLen[k];
    const int32_t* ui = columnIndices(lu, upperStart[k]);
    const typename LuCells::Cell* ux = columnCells<LuCells>(lu, upperStart[k], len);
    // Rows k - 1 and k - 2 tend to come last.
    for (int32_t p = len - 1; p >= 0; --p) {
      typename XCells::Cell* xi = X + ui[p] * NR;
      const Entry u = LuCells::load(ux[p]);
      if (ui[p] == k - 1) {
        for (int r = 0; r < NR; ++r) {
          Entry t = heldK1 ? rowK1[r] : XCells::load(xi[r]);
          T::multiplySubtract(t, u, xk[r]);
          rowK1[r] = t;
        }
        heldK1 = true;
        continue;
      }
      if (ui[p] == k - 2) {
        // No column before k updates row k - 2 in registers.
        for (int r = 0; r < NR; ++r) {
          rowK2[r] = XCells::load(xi[r]);
          T::multiplySubtract(rowK2[r], u, xk[r]);
        }
        heldK2 = true;
        continue;
      }
      for (int r = 0; r < NR; ++r) {
        Entry t = XCells::load(xi[r]);
        T::multiplySubtract(t, u, xk[r]);
        XCells::store(xi[r], t);
      }
    }
    for (int r = 0; r < NR; ++r) {
      rowK[r] = rowK1[r];
      rowK1[r] = rowK2[r];
    }
    heldK = heldK1;
    heldK1 = heldK2;
  }
}

template <class Entry, int NR>
void upperTransposeSolveT(int32_t nk, const int32_t* upperStart, const int32_t* upperLen, Entry* lu,
                          const Entry* diag, bool conjugate, Entry* X) {
  using T = KluEntryTraits<Entry>;
  for (int32_t k = 0; k < nk; ++k) {
    const int32_t len = upperLen[k];
    const int32_t* ui = columnIndices(lu, upperStart[k]);
    const Entry* ux = columnValues(lu, upperStart[k], len);
    for (int32_t p = 0; p < len; ++p) {
      const Entry u = maybeConjugate(ux[p], conjugate);
      for (int r = 0; r < NR; ++r)
        T::multiplySubtract(X[k * NR + r], u, X[ui[p] * NR + r]);
    }
    const Entry d = maybeConjugate(diag[k], conjugate);
    for (int r = 0; r < NR; ++r)
      X[k * NR + r] = T::divide(X[k * NR + r], d);
  }
}

template <class Entry, int NR>
void lowerTransposeSolveT(int32_t nk, const int32_t* lowerStart, const int32_t* lowerLen, Entry* lu,
                          bool conjugate, Entry* X) {
  using T = KluEntryTraits<Entry>;
  for (int32_t k = nk - 1; k >= 0; --k) {
    const int32_t len = lowerLen[k];
    const int32_t* li = columnIndices(lu, lowerStart[k]);
    const Entry* lx = columnValues(lu, lowerStart[k], len);
    for (int32_t p = 0; p < len; ++p) {
      const Entry l = maybeConjugate(lx[p], conjugate);
      for (int r = 0; r < NR; ++r)
        T::multiplySubtract(X[k * NR + r], l, X[li[p] * NR + r]);
    }
  }
}

// Solves NR right-hand sides of B with X held in the given cells, each
// block's L and U values in the cells the record holds them in. Returns
// false, leaving B as it was, when split cells of X met a value they cannot
// hold exactly (an infinity, a NaN, or one out of range): they keep a copy
// of B's values behind X, which then has room for two right-hand sides, as
// the solution overwrites B row by row.
template <class Entry, int NR, class XCells>
bool solveGroup(KluSymbolic* symbolic, KluNumericOf<Entry>* numeric, int32_t ldim, Entry* B) {
  using T = KluEntryTraits<Entry>;
  using XCell = typename XCells::Cell;
  static_assert(!XCells::split || NR == 1);
  const int32_t n = symbolic->n;
  XCell* X = reinterpret_cast<XCell*>(numeric->xWork);
  Entry* keptB = reinterpret_cast<Entry*>(X + n);
  const Entry* diag = kluEntries<Entry>(numeric->upperDiag);
  const Entry* offVal = kluEntries<Entry>(numeric->offVal);
  const Real80* rs = numeric->rowScale;
  const int32_t* rowPerm = numeric->rowPerm;
  // One loop per case, so that no test of the case runs per value.
  if (rs) {
    for (int32_t k = 0; k < n; ++k)
      for (int r = 0; r < NR; ++r) {
        const Entry& b = B[rowPerm[k] + r * ldim];
        if constexpr (XCells::split)
          kluCopy(keptB[k], b);
        XCells::store(X[k * NR + r], T::divideByScale(b, rs[k]));
      }
  } else {
    for (int32_t k = 0; k < n; ++k)
      for (int r = 0; r < NR; ++r) {
        const Entry& b = B[rowPerm[k] + r * ldim];
        if constexpr (XCells::split)
          kluCopy(keptB[k], b);
        XCells::copyIn(X[k * NR + r], b);
      }
  }
  const KluSolutionRows<Entry> solution{B, symbolic->colPerm, ldim};
  for (int32_t blk = symbolic->numBlocks - 1; blk >= 0; --blk) {
    const int32_t k1 = symbolic->blockBounds[blk], k2 = symbolic->blockBounds[blk + 1], nk = k2 - k1;
    if (nk == 1) {
      Entry x[NR];
      for (int r = 0; r < NR; ++r)
        x[r] = T::divide(XCells::load(X[k1 * NR + r]), diag[k1]);
      putSolution<Entry, NR, XCells>(solution, k1, x);
    } else {
      Entry* lu = kluEntries<Entry>(numeric->luBlocks[blk]);
      withLuCells<Entry>(numeric, blk, [&](auto luCells) {
        using LuCells = decltype(luCells);
        lowerSolveT<Entry, NR, XCells, LuCells>(nk, numeric->lowerStart + k1, numeric->lowerLen + k1,
                                                numeric->nestedRun + k1, lu, X + k1 * NR);
        upperSolveT<Entry, NR, XCells, LuCells>(nk, numeric->upperStart + k1, numeric->upperLen + k1, lu,
                                                diag + k1, X + k1 * NR,
                                                {B, symbolic->colPerm + k1, ldim});
      });
    }
    if (blk > 0) {
      // Column by column up to the one that holds the block's last
      // off-diagonal value (the columns after it hold none), an empty column
      // passed over with one test.
      const int32_t* offStart = numeric->offStart;
      const int32_t end = offStart[k2];
      for (int32_t k = k1, p = offStart[k1]; p < end; ++k) {
        int32_t next;
        while ((next = offStart[k + 1]) == p)
          ++k;
        // Row k lies in this block, solved, the rows updated in blocks
        // before it.
        Entry xk[NR];
        for (int r = 0; r < NR; ++r)
          xk[r] = solution.at(k, r);
        do {
          XCell* xi = X + numeric->offRow[p] * NR;
          for (int r = 0; r < NR; ++r) {
            Entry t = XCells::load(xi[r]);
            T::multiplySubtract(t, offVal[p], xk[r]);
            XCells::store(xi[r], t);
          }
        } while (++p < next);
      }
    }
  }
  // Every row of the solution was checked as it went to B, so the flags
  // alone tell whether it holds a NaN or an infinity.
  if constexpr (XCells::split)
    if (XCells::faulted()) {
      for (int32_t k = 0; k < n; ++k)
        kluCopy(B[rowPerm[k]], keptB[k]);
      return false;
    }
  return true;
}

template <class Entry, int NR>
void transposeSolveGroup(KluSymbolic* symbolic, KluNumericOf<Entry>* numeric, int32_t ldim, Entry* B,
                         bool conjugate) {
  using T = KluEntryTraits<Entry>;
  const int32_t n = symbolic->n;
  Entry* X = kluEntries<Entry>(numeric->xWork);
  const Entry* diag = kluEntries<Entry>(numeric->upperDiag);
  const Entry* offVal = kluEntries<Entry>(numeric->offVal);
  const Real80* rs = numeric->rowScale;
  for (int32_t k = 0; k < n; ++k)
    for (int r = 0; r < NR; ++r)
      kluCopy(X[k * NR + r], B[symbolic->colPerm[k] + r * ldim]);
  for (int32_t blk = 0; blk < symbolic->numBlocks; ++blk) {
    const int32_t k1 = symbolic->blockBounds[blk], k2 = symbolic->blockBounds[blk + 1], nk = k2 - k1;
    if (blk > 0)
      for (int32_t k = k1; k < k2; ++k)
        for (int32_t p = numeric->offStart[k]; p < numeric->offStart[k + 1]; ++p) {
          const Entry v = maybeConjugate(offVal[p], conjugate);
          for (int r = 0; r < NR; ++r)
            T::multiplySubtract(X[k * NR + r], v, X[numeric->offRow[p] * NR + r]);
        }
    if (nk == 1) {
      const Entry d = maybeConjugate(diag[k1], conjugate);
      for (int r = 0; r < NR; ++r)
        X[k1 * NR + r] = T::divide(X[k1 * NR + r], d);
    } else {
      Entry* lu = kluEntries<Entry>(numeric->luBlocks[blk]);
      upperTransposeSolveT<Entry, NR>(nk, numeric->upperStart + k1, numeric->upperLen + k1, lu, diag + k1,
                                      conjugate, X + k1 * NR);
      lowerTransposeSolveT<Entry, NR>(nk, numeric->lowerStart + k1, numeric->lowerLen + k1, lu, conjugate,
                                      X + k1 * NR);
    }
  }
  for (int32_t k = 0; k < n; ++k)
    for (int r = 0; r < NR; ++r) {
      const Entry& x = X[k * NR + r];
      B[numeric->rowPerm[k] + r * ldim] = rs ? T::divideByScale(x, rs[k]) : x;
    }
}

inline bool solveArgumentsValid(KluSymbolic* symbolic, const void* numeric, int32_t ldim, int32_t nrhs,
                                const void* B, KluCommon* common) {
  if (!numeric || !symbolic || ldim < symbolic->n || nrhs < 0 || !B) {
    common->status = KluInvalid;
    return false;
  }
  common->status = KluOk;
  return true;
}

// Solves that skip the pairs after one that had to fall back to plain cells.
constexpr int32_t kPlainSolvesAfterFallback = 16;

template <class Entry, KluCells allowed = KluCells::Fastest>
int solveT(KluSymbolic* symbolic, KluNumericOf<Entry>* numeric, int32_t ldim, int32_t nrhs, Entry* B,
           KluCommon* common) {
  if (!common)
    return 0;
  if (!solveArgumentsValid(symbolic, numeric, ldim, nrhs, B, common))
    return 0;
  using Plain = KluPlainCells<Entry>;
  if (nrhs == 1) {
    // A solution that did not fit in pairs of doubles (node values below the
    // double range, say) is likely to recur in the next solves: for a while
    // they go straight to plain cells instead of trying pairs first.
    constexpr bool pairsTried = std::is_same_v<Entry, Real80> && allowed == KluCells::Fastest;
    if (pairsTried && numeric->plainSolvesAhead > 0) {
      --numeric->plainSolvesAhead;
      return solveGroup<Entry, 1, Plain>(symbolic, numeric, ldim, B) ? 1 : 0;
    }
    // Split cells keep a copy of B behind X, which needs room for two
    // right-hand sides then; tested here first, as it is there but once.
    if (pairsTried && numeric->workSize < 2 * sizeof(Entry) * static_cast<uint64_t>(symbolic->n) &&
        !reserveXWork(numeric, 2, common))
      return 0;
    bool plainRan = false;
    const int done = runSplitOrPlain<Entry, allowed>([&](auto xCells, bool&) {
      plainRan = !decltype(xCells)::split;
      return solveGroup<Entry, 1, decltype(xCells)>(symbolic, numeric, ldim, B) ? 1 : 0;
    });
    if (pairsTried && plainRan)
      numeric->plainSolvesAhead = kPlainSolvesAfterFallback;
    return done;
  }
  if (!reserveXWork(numeric, std::min(4, nrhs), common))
    return 0;
  for (int32_t first = 0; first < nrhs; first += 4) {
    Entry* group = B + static_cast<std::size_t>(first) * ldim;
    switch (std::min(4, nrhs - first)) {
    case 1: solveGroup<Entry, 1, Plain>(symbolic, numeric, ldim, group); break;
    case 2: solveGroup<Entry, 2, Plain>(symbolic, numeric, ldim, group); break;
    case 3: solveGroup<Entry, 3, Plain>(symbolic, numeric, ldim, group); break;
    default: solveGroup<Entry, 4, Plain>(symbolic, numeric, ldim, group); break;
    }
  }
  return 1;
}

template <class Entry>
int transposeSolveT(KluSymbolic* symbolic, KluNumericOf<Entry>* numeric, int32_t ldim, int32_t nrhs, Entry* B,
                    bool conjugate, KluCommon* common) {
  if (!common)
    return 0;
  if (!solveArgumentsValid(symbolic, numeric, ldim, nrhs, B, common))
    return 0;
  if (!reserveXWork(numeric, std::min(4, nrhs), common))
    return 0;
  for (int32_t first = 0; first < nrhs; first += 4) {
    Entry* group = B + static_cast<std::size_t>(first) * ldim;
    switch (std::min(4, nrhs - first)) {
    case 1: transposeSolveGroup<Entry, 1>(symbolic, numeric, ldim, group, conjugate); break;
    case 2: transposeSolveGroup<Entry, 2>(symbolic, numeric, ldim, group, conjugate); break;
    case 3: transposeSolveGroup<Entry, 3>(symbolic, numeric, ldim, group, conjugate); break;
    default: transposeSolveGroup<Entry, 4>(symbolic, numeric, ldim, group, conjugate); break;
    }
  }
  return 1;
}

template <class Entry>
int rgrowthT(const int32_t* Ap, const int32_t* Ai, const Entry* Ax, const int32_t* valueMap, KluSymbolic* symbolic,
             KluNumericOf<Entry>* numeric, KluCommon* common) {
  using T = KluEntryTraits<Entry>;
  using Mag = typename T::Magnitude;
  if (!common)
    return 0;
  if (!symbolic || !Ap || !Ai || !Ax) {
    common->status = KluInvalid;
    return 0;
  }
  if (!numeric) {
    common->rgrowth = 0;
    common->status = KluSingular;
    return 1;
  }
  common->status = KluOk;
  common->rgrowth = 1;
  Mag least = 1;
  const Real80* rs = numeric->rowScale;
  const Entry* diag = kluEntries<Entry>(numeric->upperDiag);
  for (int32_t blk = 0; blk < symbolic->numBlocks; ++blk) {
    const int32_t k1 = symbolic->blockBounds[blk], k2 = symbolic->blockBounds[blk + 1], nk = k2 - k1;
    if (nk == 1)
      continue;
    Entry* lu = kluEntries<Entry>(numeric->luBlocks[blk]);
    Mag blockLeast = 1;
    for (int32_t j = 0; j < nk; ++j) {
      const int32_t column = symbolic->colPerm[k1 + j];
      Mag amax = 0;
      for (int32_t p = Ap[column]; p < Ap[column + 1]; ++p) {
        const int32_t position = numeric->rowPermInv[Ai[p]];
        if (position < k1)
          continue;
        const Entry& v = valueAt(Ax, valueMap, p);
        const Mag a = T::magnitude(rs ? T::divideByScale(v, rs[position]) : v);
        if (a > amax)
          amax = a;
      }
      Mag umax = T::magnitude(diag[k1 + j]);
      const int32_t len = numeric->upperLen[k1 + j];
      withLuCells<Entry>(numeric, blk, [&](auto luCells) {
        using LuCells = decltype(luCells);
        const auto* ux = columnCells<LuCells>(lu, numeric->upperStart[k1 + j], len);
        for (int32_t p = 0; p < len; ++p)
          umax = std::max(umax, T::magnitude(LuCells::load(ux[p])));
      });
      if (umax != 0 && amax / umax < blockLeast)
        blockLeast = amax / umax;
    }
    if constexpr (T::growthMinimumInDouble) {
      if (blockLeast < static_cast<Mag>(common->rgrowth))
        common->rgrowth = static_cast<double>(blockLeast);
    } else if (blockLeast < least) {
      least = blockLeast;
      common->rgrowth = static_cast<double>(blockLeast);
    }
  }
  return 1;
}

} // namespace klu_detail
