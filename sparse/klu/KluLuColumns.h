// Columns of a block's LU storage: where a column's rows and values lie, and
// runs of pivot columns of L with nested rows, whose updates reach each shared
// row in one pass.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "sparse/klu/KluEntry.h"
#include "sparse/klu/KluValueCells.h"

namespace klu_detail {

template <class Entry>
constexpr uint64_t indexUnits(uint64_t count) {
  constexpr uint64_t perUnit = KluEntryTraits<Entry>::indicesPerUnit;
  return (count + perUnit - 1) / perUnit;
}

template <class Entry>
inline int32_t* columnIndices(Entry* lu, int32_t start) {
  return reinterpret_cast<int32_t*>(lu + start);
}

template <class Entry>
inline Entry* columnValues(Entry* lu, int32_t start, int32_t len) {
  return lu + start + indexUnits<std::remove_const_t<Entry>>(static_cast<uint64_t>(len));
}

// The values of a column seen as the cells they are held in.
template <class Cells, class Entry>
inline typename Cells::Cell* columnCells(Entry* lu, int32_t start, int32_t len) {
  static_assert(sizeof(typename Cells::Cell) == sizeof(Entry));
  return reinterpret_cast<typename Cells::Cell*>(columnValues(lu, start, len));
}

// The values of a column whose len indices start at `indices`, seen as the
// cells they are held in: found from the indices' address, in fewer
// instructions than from the block's start again.
template <class Cells, class Entry>
inline typename Cells::Cell* cellsAfterIndices(int32_t* indices, int32_t len) {
  constexpr uint32_t perUnit = KluEntryTraits<Entry>::indicesPerUnit;
  static_assert(perUnit * sizeof(int32_t) == sizeof(Entry) && sizeof(typename Cells::Cell) == sizeof(Entry));
  const uint32_t room = (static_cast<uint32_t>(len) + perUnit - 1) / perUnit * perUnit;
  return reinterpret_cast<typename Cells::Cell*>(indices + room);
}

// Six x-values, a row's value and a product still fit the eight x87 registers.
constexpr int32_t kMaxColumnRun = 6;

// Pivot columns j .. j + length - 1 of L (rows sorted) in which every column
// holds exactly the rows of the next one plus, at its head, rows of the run
// itself; the rows of the last column are shared by all.
template <class Cell>
struct KluColumnRun {
  int32_t first; // row (and column) j of the run's first column
  int32_t length = 1;
  int32_t sharedLen = 0;
  const int32_t* rows[kMaxColumnRun];
  const Cell* values[kMaxColumnRun];
  int32_t head[kMaxColumnRun]; // leading entries of each column, in rows of the run
};

// For each column of a block's L (rows sorted), how many columns from it on
// are each nested in the one before, at most kMaxColumnRun: the runs that the
// refactorization and the solves take. Depends on the pattern alone.
template <class Entry>
void findNestedRuns(int32_t nk, Entry* lu, const int32_t* lowerStart, const int32_t* lowerLen, uint8_t* nestedRun) {
  for (int32_t k = nk - 1; k >= 0; --k) {
    nestedRun[k] = 1;
    if (k + 1 == nk)
      continue;
    const int32_t* rows = columnIndices(lu, lowerStart[k]);
    const int32_t skip = lowerLen[k] > 0 && rows[0] == k + 1 ? 1 : 0;
    const int32_t nextLen = lowerLen[k + 1];
    if (nextLen > 0 && lowerLen[k] - skip == nextLen &&
        std::memcmp(rows + skip, columnIndices(lu, lowerStart[k + 1]),
                    sizeof(int32_t) * static_cast<std::size_t>(nextLen)) == 0)
      nestedRun[k] = static_cast<uint8_t>(std::min<int32_t>(nestedRun[k + 1] + 1, kMaxColumnRun));
  }
}

// The run from block column j, at most `limit` columns.
template <class Cells, class Entry>
void findColumnRun(Entry* lu, const int32_t* lowerStart, const int32_t* lowerLen, const uint8_t* nestedRun,
                   int32_t j, int32_t limit, KluColumnRun<typename Cells::Cell>& run) {
  run.first = j;
  run.length = std::min<int32_t>(nestedRun[j], limit);
  for (int32_t c = 0; c < run.length; ++c) {
    run.rows[c] = columnIndices(lu, lowerStart[j + c]);
    run.values[c] = columnCells<Cells>(lu, lowerStart[j + c], lowerLen[j + c]);
  }
  run.sharedLen = lowerLen[j + run.length - 1];
  for (int32_t c = 0; c < run.length; ++c)
    run.head[c] = lowerLen[j + c] - run.sharedLen;
}

// X[i] -= l(i, c) * x_c for every column c of the run, in column order, for
// NR interleaved right-hand sides, X and the L values being held in the given
// cells. load(c, x) yields x_c as the run finds it; the updates among the
// run's own rows then go to those values in registers, and finish(c, x) takes
// each x_c once the run's earlier columns have updated it. Each shared row is
// loaded and stored once. Every value receives the same operations, in the
// same order, as column by column.
template <class XCells, class LuCells, class Entry, int NR, int M, class Load, class Finish>
void applyColumnRunOf(const KluColumnRun<typename LuCells::Cell>& run, typename XCells::Cell* X, Load& load,
                      Finish& finish) {
  using T = KluEntryTraits<Entry>;
  Entry x[M][NR];
#pragma GCC unroll 6
  for (int c = 0; c < M; ++c)
    load(c, x[c]);
  const typename LuCells::Cell* shared[M];
#pragma GCC unroll 6
  for (int c = 0; c < M; ++c) {
    // Column c's leading rows are rows of the run, ascending.
    int32_t h = 0;
#pragma GCC unroll 6
    for (int later = c + 1; later < M; ++later)
      if (h < run.head[c] && run.rows[c][h] == run.first + later) {
        const Entry l = LuCells::load(run.values[c][h++]);
        for (int r = 0; r < NR; ++r)
          T::multiplySubtract(x[later][r], l, x[c][r]);
      }
    assert(h == run.head[c]);
    finish(c, x[c]);
    shared[c] = run.values[c] + run.head[c];
  }
  const int32_t* rows = run.rows[M - 1];
  for (int32_t q = 0; q < run.sharedLen; ++q) {
    typename XCells::Cell* xi = X + rows[q] * NR;
#pragma GCC unroll 4
    for (int r = 0; r < NR; ++r) {
      Entry t = XCells::load(xi[r]);
#pragma GCC unroll 6
      for (int c = 0; c < M; ++c)
        T::multiplySubtract(t, LuCells::load(shared[c][q]), x[c][r]);
      XCells::store(xi[r], t);
    }
  }
}

// X[i] -= l(i) * x over one column of L outside any run, for one right-hand
// side: the operations of a run of one, without its set-up.
template <class XCells, class LuCells, class Entry>
inline void applyColumn(const int32_t* rows, const typename LuCells::Cell* values, int32_t len,
                        typename XCells::Cell* X, const Entry& x) {
  for (int32_t q = 0; q < len; ++q) {
    Entry t = XCells::load(X[rows[q]]);
    KluEntryTraits<Entry>::multiplySubtract(t, LuCells::load(values[q]), x);
    XCells::store(X[rows[q]], t);
  }
}

template <class XCells, class LuCells, class Entry, int NR, class Load, class Finish>
void applyColumnRun(const KluColumnRun<typename LuCells::Cell>& run, typename XCells::Cell* X, Load load,
                    Finish finish) {
  static_assert(kMaxColumnRun == 6);
  switch (run.length) {
  case 1: applyColumnRunOf<XCells, LuCells, Entry, NR, 1>(run, X, load, finish); break;
  case 2: applyColumnRunOf<XCells, LuCells, Entry, NR, 2>(run, X, load, finish); break;
  case 3: applyColumnRunOf<XCells, LuCells, Entry, NR, 3>(run, X, load, finish); break;
  case 4: applyColumnRunOf<XCells, LuCells, Entry, NR, 4>(run, X, load, finish); break;
  case 5: applyColumnRunOf<XCells, LuCells, Entry, NR, 5>(run, X, load, finish); break;
  default: applyColumnRunOf<XCells, LuCells, Entry, NR, 6>(run, X, load, finish); break;
  }
}

} // namespace klu_detail
