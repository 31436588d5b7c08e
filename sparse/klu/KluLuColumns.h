// Columns of a block's LU storage: where a column's rows and values lie, and
// runs of pivot columns of L with nested rows, whose updates reach each shared
// row in one pass.
#pragma once

#include <cstdint>
#include <cstring>

#include "sparse/klu/KluEntry.h"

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
  return lu + start + indexUnits<Entry>(static_cast<uint64_t>(len));
}

constexpr int32_t kMaxColumnRun = 4;

// Pivot columns j .. j + length - 1 of L (rows sorted) in which every column
// holds exactly the rows of the next one plus, at its head, rows of the run
// itself; the rows of the last column are shared by all.
template <class Entry>
struct KluColumnRun {
  int32_t length = 1;
  int32_t sharedLen = 0;
  const int32_t* rows[kMaxColumnRun];
  const Entry* values[kMaxColumnRun];
  int32_t head[kMaxColumnRun]; // leading entries of each column, in rows of the run
};

// The longest run from block column j, at most `limit` columns.
template <class Entry>
void findColumnRun(Entry* lu, const int32_t* lowerStart, const int32_t* lowerLen, int32_t j, int32_t limit,
                   KluColumnRun<Entry>& run) {
  if (limit > kMaxColumnRun)
    limit = kMaxColumnRun;
  run.length = 1;
  run.rows[0] = columnIndices(lu, lowerStart[j]);
  run.values[0] = columnValues(lu, lowerStart[j], lowerLen[j]);
  while (run.length < limit) {
    const int32_t last = j + run.length - 1, next = last + 1;
    const int32_t* rows = run.rows[run.length - 1];
    const int32_t skip = lowerLen[last] > 0 && rows[0] == next ? 1 : 0;
    const int32_t nextLen = lowerLen[next];
    const int32_t* nextRows = columnIndices(lu, lowerStart[next]);
    if (nextLen == 0 || lowerLen[last] - skip != nextLen ||
        std::memcmp(rows + skip, nextRows, sizeof(int32_t) * static_cast<std::size_t>(nextLen)) != 0)
      break;
    run.rows[run.length] = nextRows;
    run.values[run.length] = columnValues(lu, lowerStart[next], nextLen);
    ++run.length;
  }
  run.sharedLen = lowerLen[j + run.length - 1];
  for (int32_t c = 0; c < run.length; ++c)
    run.head[c] = lowerLen[j + c] - run.sharedLen;
}

// X[i] -= l(i, c) * x_c for every column c of the run, in column order, for
// NR interleaved right-hand sides. take(c, x) yields x_c once the run's earlier
// columns have updated it. Each shared row is loaded and stored once and
// receives the same operations, in the same order, as column by column.
template <class Entry, int NR, int M, class Take>
void applyColumnRunOf(const KluColumnRun<Entry>& run, Entry* X, Take& take) {
  using T = KluEntryTraits<Entry>;
  Entry x[M][NR];
  const Entry* shared[M];
  for (int c = 0; c < M; ++c) {
    take(c, x[c]);
    for (int32_t h = 0; h < run.head[c]; ++h) {
      Entry* xi = X + run.rows[c][h] * NR;
      for (int r = 0; r < NR; ++r)
        T::multiplySubtract(xi[r], run.values[c][h], x[c][r]);
    }
    shared[c] = run.values[c] + run.head[c];
  }
  const int32_t* rows = run.rows[M - 1];
  for (int32_t q = 0; q < run.sharedLen; ++q) {
    Entry* xi = X + rows[q] * NR;
    for (int r = 0; r < NR; ++r) {
      Entry t = xi[r];
      for (int c = 0; c < M; ++c)
        T::multiplySubtract(t, shared[c][q], x[c][r]);
      xi[r] = t;
    }
  }
}

template <class Entry, int NR, class Take>
void applyColumnRun(const KluColumnRun<Entry>& run, Entry* X, Take take) {
  static_assert(kMaxColumnRun == 4);
  switch (run.length) {
  case 1: applyColumnRunOf<Entry, NR, 1>(run, X, take); break;
  case 2: applyColumnRunOf<Entry, NR, 2>(run, X, take); break;
  case 3: applyColumnRunOf<Entry, NR, 3>(run, X, take); break;
  default: applyColumnRunOf<Entry, NR, 4>(run, X, take); break;
  }
}

} // namespace klu_detail
