// Refactorization of the sparse LU core, written once over the entry type:
// new values through the pivot order and the L and U patterns of the last
// factorization.
#pragma once

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "sparse/klu/KluCore.h"
#include "sparse/klu/KluEntry.h"
#include "sparse/klu/KluLuColumns.h"
#include "sparse/klu/KluScaleT.h"
#include "sparse/klu/KluScatterMapT.h"
#include "sparse/klu/KluValueCells.h"

namespace klu_detail {

// X[i] -= l(i) * x over one column of L, as applyColumn does, except that
// row `heldRow` is updated in `held` instead of in X.
template <class Cells, class Entry>
inline void applyColumnHoldingRow(const int32_t* rows, const typename Cells::Cell* values, int32_t len,
                                  typename Cells::Cell* X, const Entry& x, int32_t heldRow, Entry& held) {
  using T = KluEntryTraits<Entry>;
  for (int32_t q = 0; q < len; ++q) {
    const Entry l = Cells::load(values[q]);
    if (rows[q] == heldRow) {
      T::multiplySubtract(held, l, x);
      continue;
    }
    Entry t = Cells::load(X[rows[q]]);
    T::multiplySubtract(t, l, x);
    Cells::store(X[rows[q]], t);
  }
}

// The least reciprocal pivot growth met in the current block and over the
// blocks before it.
template <class Mag>
struct KluGrowthTally {
  Mag block = 1;
  Mag least = 1;
};

// The largest magnitude of pivot column k's values, whose scatter entries run
// from e to end, each divided first by its row's scale factor with `Scaled`
// (a NaN is passed over): the largest A magnitude amax of the growth test.
template <bool Scaled, class Entry, class Magnitude>
auto columnMagnitudeMax(const Entry* Ax, const KluScatterEntry* e, const KluScatterEntry* end,
                        [[maybe_unused]] const Real80* rs, const Magnitude& magnitude) {
  using T = KluEntryTraits<Entry>;
  typename T::Magnitude amax = 0;
  for (; e != end; ++e) {
    const Entry& v = Ax[e->cell];
    const auto a = Scaled ? magnitude(T::divideByScale(v, rs[e->row])) : magnitude(v);
    if (a > amax)
      amax = a;
  }
  return amax;
}

// Takes in a column whose pivot or a U value (ulen of them, stored in ux) is
// larger in magnitude than its pivot row's A value, or NaN: its largest A
// magnitude amax and U magnitude umax come from its values again, which the
// column loop then need not follow value by value. Out of line, and the tally
// with it: such columns are rare, and a tally in the column loop's x87
// registers would be stored and reloaded around every column's U updates.
template <class Cells, bool Scaled, class Entry, class Mag, class Magnitude>
[[gnu::noinline]] void noteOutgrownColumn(KluGrowthTally<Mag>& tally, const Entry* Ax, const KluScatterEntry* e,
                                          const KluScatterEntry* end, const Real80* rs,
                                          const typename Cells::Cell* ux, int32_t ulen, Entry pivot,
                                          const Magnitude& magnitude) {
  // The U values read back unchanged from either kind of cell.
  Mag uStored = 0;
  for (int32_t p = 0; p < ulen; ++p)
    uStored = std::max(uStored, magnitude(Cells::load(ux[p])));
  // As the maximum over the pivot and then the U values: a NaN pivot keeps it
  // NaN, a NaN U value is passed over.
  const Mag umax = std::max(magnitude(pivot), uStored);
  const Mag amax = columnMagnitudeMax<Scaled>(Ax, e, end, rs, magnitude);
  // amax >= umax makes the ratio at least 1, never below the block's least.
  if (!(amax >= umax) && umax != 0 && amax / umax < tally.block)
    tally.block = amax / umax;
}

// Rewrites the L and U values of block columns [0, count) from split cells
// into plain ones, in place.
template <class Entry>
void luColumnsToPlain(Entry* lu, const int32_t* lowerStart, const int32_t* lowerLen, const int32_t* upperStart,
                      const int32_t* upperLen, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    KluSplitCells::toPlain(columnCells<KluSplitCells>(lu, lowerStart[k], lowerLen[k]), lowerLen[k]);
    KluSplitCells::toPlain(columnCells<KluSplitCells>(lu, upperStart[k], upperLen[k]), upperLen[k]);
  }
}

// A column's growth test, parked in memory while a run of columns takes the
// U loop: pivotA, the magnitude of the pivot row's A value (0 without one),
// which bounds the largest A magnitude from below, and whether a U value
// stored so far is larger in magnitude, or NaN.
template <class Mag>
struct KluGrowthBound {
  Mag pivotA;
  bool exceeded;
};

// Takes U rows p, p + 1, ... of a pivot column (rows ui, values to ux) as a
// run of nested L columns from block column ui[p], at most as many as there
// are consecutive rows: the run updates the rows of X (the pivot row's value
// waits in X for it), moves each x_j out of X into U and, with
// `MeasureGrowth`, tests the values it stored against bound->pivotA. Returns
// the position after the run. Out of line, with the growth measures handed
// over in memory: a call in the U loop clobbers every x87 register, so
// values live across it would otherwise be parked around the whole U loop of
// every column, runs or none.
template <class Cells, bool MeasureGrowth, class Entry, class Mag, class Magnitude>
[[gnu::noinline]] int32_t refactorColumnRun(Entry* lu, const int32_t* lowerStart, const int32_t* lowerLen,
                                            const uint8_t* nestedRun, const int32_t* ui, typename Cells::Cell* ux,
                                            int32_t p, int32_t ulen, typename Cells::Cell* X,
                                            [[maybe_unused]] KluGrowthBound<Mag>* bound,
                                            [[maybe_unused]] const Magnitude& magnitude) {
  const int32_t j = ui[p];
  int32_t limit = 1;
  while (limit < kMaxColumnRun && p + limit < ulen && ui[p + limit] == j + limit)
    ++limit;
  KluColumnRun<typename Cells::Cell> run;
  findColumnRun<Cells>(lu, lowerStart, lowerLen, nestedRun, j, limit, run);
  typename Cells::Cell* const runU = ux + p;
  applyColumnRun<Cells, Cells, Entry, 1>(
      run, X, [X, j](int c, Entry* x) { x[0] = Cells::load(X[j + c]); },
      [X, j, runU](int c, const Entry* x) {
        Cells::store(runU[c], x[0]);
        Cells::clear(X[j + c]);
      });
  // Tested from the stored values after the run: a flag that the run's
  // lambdas held by reference would live in memory.
  if constexpr (MeasureGrowth)
    for (int32_t c = 0; c < run.length; ++c)
      if (!(bound->pivotA >= magnitude(Cells::load(runU[c]))))
        bound->exceeded = true;
  return p + run.length;
}

// Scatters the values of pivot column k, whose scatter entries run from e to
// end, into X, the pivot row's value into `held`; with `Scaled` each value is
// first divided by its row's scale factor (rs in pivot-row order from the
// block's first row). The pivot row's value, when the column has one, is the
// first entry (fillScatterMap puts it there); a repeat of the row later in the
// column lands in X[k], which the column never reads. One loop per case, so that no
// test of the case runs per value. An infinite or NaN value is caught as it
// is stored into X flagged (a NaN stays one when scaled; an infinity stays
// one or turns NaN); as the pivot row's value it leaves the pivot one or
// raises a flag on the way there.
template <class Cells, bool Scaled, class Entry>
[[gnu::always_inline]] inline void scatterColumn(const Entry* Ax, const KluScatterEntry* e,
                                                 const KluScatterEntry* end, [[maybe_unused]] const Real80* rs,
                                                 int32_t k, typename Cells::Cell* X, Entry& held) {
  using T = KluEntryTraits<Entry>;
  if (e != end && e->row == k) {
    if constexpr (Scaled)
      held = T::divideByScale(Ax[e->cell], rs[k]);
    else
      held = Ax[e->cell];
    ++e;
  }
  for (; e != end; ++e) {
    const int32_t i = e->row;
    const Entry& v = Ax[e->cell];
    if constexpr (Scaled) {
      Cells::storeFlagged(X[i], T::divideByScale(v, rs[i]));
    } else {
      Cells::copyInFlagged(X[i], v);
    }
  }
}

// The blocks of a refactorization, each value taken through the record's
// scatter map. Returns 1 when every block ran to the end, 0 when a zero
// pivot stopped it. With `allowed` fastest, a block of 80-bit entries holds
// X and its L and U values in split cells up to the first column whose
// values do not fit them, which raises a flag; that column and the rest of
// the block go again in plain cells, the columns before it rewritten as
// plain ones (each value is the same either way). An infinite or NaN value
// raises invalid: scattered into X as it is stored, as a pivot row's value
// through the pivot it leaves non-finite (or through a flag raised on the
// way). With `MeasureGrowth` it also leaves in common->rgrowth the
// reciprocal pivot growth that rgrowthT would find afterwards: each column's
// pivot and U values are tested as they pass against its pivot row's A
// magnitude, and only a column that exceeds it is walked again, which saves
// a second walk over the whole matrix and the factors; without it the loops
// carry no growth work at all. X is not cleared first: whatever it holds
// (the solves use it as work space) is never read. A column's rows are those
// the scatter stores its values to, and those of the L columns of its U rows,
// which came before it; each such column left those rows cleared, and each
// column between cleared the rows it used. Only a column taken again after
// its split faulted needs X cleared.
template <class Entry, KluCells allowed, bool MeasureGrowth>
int refactorBlocksT(const Entry* Ax, KluSymbolic* symbolic, KluNumericOf<Entry>* numeric, KluCommon* common) {
  using T = KluEntryTraits<Entry>;
  using Mag = typename T::Magnitude;
  using Plain = KluPlainCells<Entry>;
  constexpr bool trySplit = std::is_same_v<Entry, Real80> && allowed == KluCells::Fastest;
  common->status = KluOk;
  common->numericalRank = -1;
  common->singularCol = -1;
  // Scale factors are in pivot-row order.
  const Real80* rs = numeric->rowScale;
  // Zero bytes, a zero in either kind of cell.
  const auto clearX = [&](int32_t count) {
    Entry* X = kluEntries<Entry>(numeric->xWork);
#pragma GCC unroll 4
    for (int32_t i = 0; i < count; ++i)
      Plain::clear(X[i]);
  };
  Entry* upperDiag = kluEntries<Entry>(numeric->upperDiag);
  const int32_t* scatterStart = numeric->scatterStart;
  const KluScatterEntry* scatter = numeric->scatterEntries;
  const bool plainDivision = common->scaling >= 1;
  if constexpr (MeasureGrowth)
    common->rgrowth = 1;
  KluGrowthTally<Mag> growth;
  // The growth test only compares magnitudes and tests them against zero, so
  // the sign of a zero or a NaN never matters to it: an 80-bit magnitude may
  // clear the sign bit instead of branching on the sign.
  [[maybe_unused]] const auto magnitude = [](const Entry& x) -> Mag {
    if constexpr (std::is_same_v<Entry, Real80>)
      return std::fabs(x);
    else
      return T::magnitude(x);
  };

  for (int32_t blk = 0; blk < symbolic->numBlocks; ++blk) {
    const int32_t k1 = symbolic->blockBounds[blk], k2 = symbolic->blockBounds[blk + 1], nk = k2 - k1;
    if (nk == 1) {
      Entry pivot = T::zero();
      for (int32_t q = scatterStart[k1]; q < scatterStart[k1 + 1]; ++q)
        if (rs)
          pivot = T::divideByScale(Ax[scatter[q].cell], rs[k1]);
        else
          kluCopy(pivot, Ax[scatter[q].cell]);
      upperDiag[k1] = pivot;
      continue;
    }
    Entry* lu = kluEntries<Entry>(numeric->luBlocks[blk]);
    growth.block = 1;
    const int32_t* lowerStart = numeric->lowerStart + k1;
    const int32_t* lowerLen = numeric->lowerLen + k1;
    const int32_t* upperStart = numeric->upperStart + k1;
    const int32_t* upperLen = numeric->upperLen + k1;
    const uint8_t* nestedRun = numeric->nestedRun + k1;
    const Real80* blockScale = rs ? rs + k1 : nullptr;
    // One column loop for a scaled block and one for an unscaled one, so
    // that no test of the case runs per column, from column `from` on with
    // X and the L and U values in the given cells. Returns nk when the block
    // ran to its end, -1 when a zero pivot halts the refactorization, or the
    // column at which a split faulted, whose values are then to be taken
    // again (X left dirty). Unwatched, a split's fault shows only at a zero
    // pivot; otherwise the flags tell it after the block.
    // The block's arrays are taken by value: through references the loop
    // would load each pointer from the enclosing frame at every use, as the
    // calls in it might change them.
    const auto columns = [&, lu, lowerStart, lowerLen, upperStart, upperLen, nestedRun, blockScale, upperDiag, scatter,
                          scatterStart, k1, nk](auto cells, auto scaled, auto watched, int32_t from) -> int32_t {
      using Cells = decltype(cells);
      using Cell = typename Cells::Cell;
      constexpr bool Scaled = decltype(scaled)::value;
      constexpr bool Watched = decltype(watched)::value;
      Cell* X = reinterpret_cast<Cell*>(numeric->xWork);
      const KluScatterEntry* next = scatter + scatterStart[k1 + from];
      // l(k, k - 1), the previous column's first L value when its row is k,
      // kept in registers from its division to its use by column k: through
      // memory it would lengthen the chain from one pivot to the next, which
      // a chain of columns waits for. Not with the growth measures, which
      // take the registers it would need: measured slower with them.
      constexpr bool HoldLead = !MeasureGrowth;
      Entry lead = T::zero();
      // k - 1 while lead holds l(k, k - 1), otherwise -1.
      int32_t leadColumn = -1;
      for (int32_t k = from; k < nk; ++k) {
        // The pivot row goes straight into registers, where it stays through
        // the single-column updates, which the pivot waits for; runs take it
        // through X.
        Entry held = T::zero();
        const KluScatterEntry* const first = next;
        next = scatter + scatterStart[k1 + k + 1];
        scatterColumn<Cells, Scaled>(Ax, first, next, blockScale, k, X, held);
        // The growth test needs the column's largest A and U magnitudes only
        // when the pivot or a U value exceeds this bound on the former.
        [[maybe_unused]] Mag pivotA = 0;
        [[maybe_unused]] bool exceeded = false;
        const int32_t ulen = upperLen[k];
        // Columns without U values (leaves of a chain, say) skip the U set-up.
        if (ulen > 0) {
          if constexpr (MeasureGrowth)
            pivotA = magnitude(held);
          int32_t* const ui = columnIndices(lu, upperStart[k]);
          Cell* ux = cellsAfterIndices<Cells, Entry>(ui, ulen);
          for (int32_t p = 0; p < ulen;) {
            // x_j leaves X for U once the columns before it have updated it.
            const int32_t j = ui[p];
            // A column whose next U row is not j + 1 makes a run of one, which
            // needs none of a run's set-up.
            if (nestedRun[j] == 1 || p + 1 == ulen || ui[p + 1] != j + 1) {
              const Entry xj = Cells::load(X[j]);
              if constexpr (MeasureGrowth)
                if (!(pivotA >= magnitude(xj)))
                  exceeded = true;
              // Copied as it is held: the wide load of a split pair waits for
              // the two stores that filled X[j] to leave for the cache, but
              // nothing waits for the copy, and splitting xj again would take
              // three x87 instructions more.
              Cells::copy(ux[p], X[j]);
              Cells::clear(X[j]);
              const int32_t len = lowerLen[j];
              int32_t* const rows = columnIndices(lu, lowerStart[j]);
              const Cell* values = cellsAfterIndices<Cells, Entry>(rows, len);
              if (HoldLead && j == leadColumn) {
                // Column k - 1's rows are sorted: row k comes first, and once.
                T::multiplySubtract(held, lead, xj);
                applyColumn<Cells, Cells>(rows + 1, values + 1, len - 1, X, xj);
              } else if (len > 0 && rows[0] == k) {
                // The pivot row first (in a chain the only row): no test of
                // the row per value.
                T::multiplySubtract(held, Cells::load(values[0]), xj);
                applyColumn<Cells, Cells>(rows + 1, values + 1, len - 1, X, xj);
              } else {
                applyColumnHoldingRow<Cells>(rows, values, len, X, xj, k, held);
              }
              ++p;
              continue;
            }
            // The run reads l(k, k - 1) from memory, if it needs it.
            leadColumn = -1;
            Cells::store(X[k], held);
            if constexpr (MeasureGrowth) {
              KluGrowthBound<Mag> parked{pivotA, exceeded};
              p = refactorColumnRun<Cells, true>(lu, lowerStart, lowerLen, nestedRun, ui, ux, p, ulen, X, &parked,
                                                 magnitude);
              pivotA = parked.pivotA;
              exceeded = parked.exceeded;
            } else {
              p = refactorColumnRun<Cells, false>(lu, lowerStart, lowerLen, nestedRun, ui, ux, p, ulen, X,
                                                  static_cast<KluGrowthBound<Mag>*>(nullptr), magnitude);
            }
            held = Cells::load(X[k]);
            // A value set afresh after the call is not parked around it.
            lead = T::zero();
          }
        }
        const Entry pivot = held;
        Cells::clear(X[k]);
        if (T::isZero(pivot)) {
          // A split that faulted may have lost the pivot.
          if constexpr (Cells::split)
            if (Cells::faultedX87())
              return k;
          kluNoteSingular(common, k1 + k, symbolic->colPerm[k1 + k]);
          if (common->haltIfSingular)
            return -1;
        }
        upperDiag[k1 + k] = pivot;
        // An infinite or NaN pivot raises invalid, as the flagged stores do.
        Cells::flagNonFinite(pivot);
        const int32_t len = lowerLen[k];
        int32_t* const li = columnIndices(lu, lowerStart[k]);
        Cell* lx = cellsAfterIndices<Cells, Entry>(li, len);
        const auto divideRow = [&](int32_t q) {
          Cell& xi = X[li[q]];
          const Entry x = Cells::load(xi);
          const Entry l = plainDivision ? T::divide(x, pivot) : T::divideRefactorUnscaled(x, pivot);
          Cells::store(lx[q], l);
          Cells::clear(xi);
          return l;
        };
        leadColumn = HoldLead && len > 0 && li[0] == k + 1 ? k : -1;
        if (len > 0)
          lead = divideRow(0);
        for (int32_t q = 1; q < len; ++q)
          divideRow(q);
        if constexpr (Cells::split && Watched)
          if (Cells::faultedX87())
            return k;
        // Taken in once the column is done, so that a column taken again in
        // plain cells counts once. A pivot and U values no larger than
        // pivotA give amax >= umax, which makes the ratio at least 1, never
        // below the block's least: most columns need neither maximum nor the
        // division. A column without U values has its pivot row's A value as
        // its pivot, which never exceeds it (a NaN pivot leaves the tally as
        // it is), so it needs no test.
        if constexpr (MeasureGrowth) {
          if (ulen > 0 && (exceeded || !(pivotA >= magnitude(pivot))))
            noteOutgrownColumn<Cells, Scaled>(growth, Ax, first, next, blockScale,
                                              columnCells<Cells>(lu, upperStart[k], ulen), ulen, pivot, magnitude);
        }
      }
      return nk;
    };
    // Called directly rather than through a lambda of the two cases: a
    // closure that refers to the column loop's closure keeps the loop from
    // taking its captures into registers.
    using Split = KluSplitCells;
    using WithScale = std::true_type;
    using NoScale = std::false_type;
    using EachColumn = std::true_type;
    using AtEnd = std::false_type;
    int32_t end = 0;
    if constexpr (trySplit) {
      // A flag raised by a block before, in plain cells, is not this block's.
      if (KluSplitCells::faulted())
        feclearexcept(kSplitFaults);
      const uint8_t state = numeric->luSplit[blk];
      if (state > kLuSplit) {
        // Its values left pairs at one of its last refactorizations: plain
        // cells from the start, for a few more, spare pairs that would most
        // likely fault again and the rewriting of the columns before.
        numeric->luSplit[blk] = state == kLuSplit + 1 ? kLuPlain : state - 1;
        end = 0;
      } else {
        // Reading the status word waits for the x87 unit to finish, which a
        // chain of short columns pays dearly. So a block is watched column by
        // column only where its values last left pairs (or its record is
        // fresh from a factorization); otherwise the flags are read once at
        // its end, and a fault sends the whole block again in plain cells.
        const bool watched = state == kLuPlain;
        numeric->luSplit[blk] = kLuSplit;
        if (watched) {
          end = blockScale ? columns(Split{}, WithScale{}, EachColumn{}, 0)
                           : columns(Split{}, NoScale{}, EachColumn{}, 0);
        } else {
          end = blockScale ? columns(Split{}, WithScale{}, AtEnd{}, 0) : columns(Split{}, NoScale{}, AtEnd{}, 0);
          if (end >= 0 && (end < nk || KluSplitCells::faultedX87())) {
            end = 0;
            growth.block = 1;
          }
        }
        if (end >= 0 && end < nk)
          numeric->luSplit[blk] = kLuSplit + kPlainRefactorsAfterFault;
      }
      if (end >= 0 && end < nk) {
        luColumnsToPlain(lu, lowerStart, lowerLen, upperStart, upperLen, end);
        feclearexcept(kSplitFaults);
        clearX(nk);
        end = blockScale ? columns(Plain{}, WithScale{}, AtEnd{}, end) : columns(Plain{}, NoScale{}, AtEnd{}, end);
      }
    } else {
      // The record may hold split values of a refactorization before.
      numeric->luSplit[blk] = kLuPlain;
      end = blockScale ? columns(Plain{}, WithScale{}, AtEnd{}, 0) : columns(Plain{}, NoScale{}, AtEnd{}, 0);
    }
    if (end < 0)
      return 0;
    if constexpr (!MeasureGrowth)
      continue;
    if constexpr (T::growthMinimumInDouble) {
      if (growth.block < static_cast<Mag>(common->rgrowth))
        common->rgrowth = static_cast<double>(growth.block);
    } else if (growth.block < growth.least) {
      growth.least = growth.block;
      common->rgrowth = static_cast<double>(growth.block);
    }
  }
  return 1;
}

// The off-diagonal values, each divided by its row's scale factor (in
// pivot-row order) when there are scale factors.
template <class Entry>
void refactorOffDiagonalT(const Entry* Ax, KluNumericOf<Entry>* numeric) {
  using T = KluEntryTraits<Entry>;
  Entry* offVal = kluEntries<Entry>(numeric->offVal);
  const int32_t* cells = numeric->scatterOff;
  const Real80* rs = numeric->rowScale;
  const int32_t nzOff = numeric->nzOff;
  if (rs) {
    const int32_t* offRow = numeric->offRow;
    for (int32_t t = 0; t < nzOff; ++t)
      offVal[t] = T::divideByScale(Ax[cells[t]], rs[offRow[t]]);
  } else {
    for (int32_t t = 0; t < nzOff; ++t)
      kluCopy(offVal[t], Ax[cells[t]]);
  }
}

// Refactors with the pattern (Ap, Ai) and value map the record was factored
// with; the scatter map is filled from them on the first refactorization
// after a factorization, or when the value map given is another one. A zero
// pivot that stops the refactorization leaves the record partly updated, in
// whichever cells the last attempt used: its factors are not to be used
// until a factorization or a refactorization completes.
template <class Entry, KluCells allowed = KluCells::Fastest>
int refactorT(const int32_t* Ap, const int32_t* Ai, const Entry* Ax, const int32_t* valueMap,
              KluSymbolic* symbolic, KluNumericOf<Entry>* numeric, KluCommon* common, bool measureGrowth = false) {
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
  if (scaling >= 0 && !scaleT(scaling, symbolic->n, Ap, Ai, Ax, numeric->rowScale, nullptr, common, valueMap))
    return 0;
  if (!(numeric->scatterFilled && numeric->scatterValueMap == valueMap) &&
      !fillScatterMap(Ap, Ai, valueMap, symbolic, numeric)) {
    common->status = KluInvalid;
    return 0;
  }
  if (scaling > 0)
    permuteScaleFactors(numeric);
  refactorOffDiagonalT(Ax, numeric);
  return withSplitFlagsHeld<Entry, allowed>([&] {
    if (measureGrowth)
      return refactorBlocksT<Entry, allowed, true>(Ax, symbolic, numeric, common);
    return refactorBlocksT<Entry, allowed, false>(Ax, symbolic, numeric, common);
  });
}

} // namespace klu_detail
