// Analysis of the KLU solver's matrix: compressed-column patterns from the
// element map (with or without the DC-only elements), the MNA row preorder,
// and the trial factorizations that decide whether the preorder pays.
#include <algorithm>
#include <cfloat>

#include "sparse/klu/KluFactorSteps.h"
#include "sparse/klu/KluMatrix.h"
#include "sparse/klu/KluMnaPreorder.h"

namespace {

bool byColumnThenRow(const KluElementLoc& a, const KluElementLoc& b) {
  return a.column != b.column ? a.column < b.column : a.row < b.row;
}

// Compressed columns of the sorted list; false on a repeated row.
bool buildPattern(int32_t n, const YVector<KluElementLoc>& sorted, bool dcMode, YVector<int32_t>& starts,
                  YVector<int32_t>& rows, YVector<int32_t>& elementIndex) {
  starts.clear();
  rows.clear();
  elementIndex.clear();
  starts.resize(static_cast<std::size_t>(n) + 1);
  std::size_t s = 0;
  for (int32_t c = 0; c < n; ++c) {
    starts[c] = static_cast<int32_t>(rows.size());
    for (; s < sorted.size() && sorted[s].column == c; ++s) {
      const KluElementLoc& e = sorted[s];
      if (dcMode && e.keepOutOfDc)
        continue;
      if (rows.size() > static_cast<std::size_t>(starts[c]) && rows.back() == e.row)
        return false;
      rows.push_back(e.row);
      elementIndex.push_back(e.index);
    }
  }
  starts[n] = static_cast<int32_t>(rows.size());
  return true;
}

// Pattern and symbolic analysis of one record. False when the pattern is bad.
bool buildRecord(KluMatrix& matrix, KluFactorRecord& record, const YVector<KluElementLoc>& sorted, bool dcMode,
                 bool preorder) {
  const int32_t n = matrix.size;
  YVector<int32_t> elementIndex;
  if (!buildPattern(n, sorted, dcMode, record.columnStarts, record.rowIndices, elementIndex))
    return false;
  if (!preorder) {
    record.symbolic = kluAnalyze(n, record.columnStarts.data(), record.rowIndices.data(), &matrix.common);
  } else {
    const YVector<int32_t> perm = kluMnaPreorder(n, record.columnStarts, record.rowIndices);
    YVector<int32_t> inverse(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      inverse[perm[i]] = i;
    YVector<KluElementLoc> renumbered = sorted;
    for (KluElementLoc& e : renumbered)
      e.row = inverse[e.row];
    std::sort(renumbered.begin(), renumbered.end(), byColumnThenRow);
    YVector<int32_t> starts, rows, unused;
    buildPattern(n, renumbered, dcMode, starts, rows, unused);
    record.symbolic = kluAnalyze(n, starts.data(), rows.data(), &matrix.common);
    if (record.symbolic)
      for (int32_t k = 0; k < n; ++k)
        record.symbolic->rowPerm[k] = perm[record.symbolic->rowPerm[k]];
  }
  if (record.complex) {
    record.elementIndexMap = elementIndex;
    record.valueMap.resize(elementIndex.size());
    for (std::size_t p = 0; p < elementIndex.size(); ++p)
      record.valueMap[p] = 2 * elementIndex[p];
  } else {
    record.valueMap = std::move(elementIndex);
  }
  return true;
}

// Cost of factoring with the record as built: the flop count, or the largest
// double when the factorization fails.
double trialCost(KluMatrix& matrix, KluFactorRecord& record) {
  if (!kluEscalatingFactor(matrix, record, 0) || !kluFlops(record.symbolic, record.numeric, &matrix.common))
    return DBL_MAX;
  return matrix.common.flops;
}

bool analyseRecord(KluMatrix& matrix, KluFactorRecord& record, const YVector<KluElementLoc>& sorted, bool dcMode) {
  const int32_t mode = matrix.options.mnaPreorder;
  if (mode != 2) {
    record.reset();
    return buildRecord(matrix, record, sorted, dcMode, mode != 0);
  }
  double cost[2] = {DBL_MAX, DBL_MAX};
  uint64_t largestPeak = 0;
  for (int trial = 0; trial < 2; ++trial) {
    record.reset();
    matrix.common.memLimit = 0;
    buildRecord(matrix, record, sorted, dcMode, trial == 1);
    matrix.common.memLimit = static_cast<int64_t>(5 * largestPeak);
    cost[trial] = trialCost(matrix, record);
    largestPeak = std::max(largestPeak, matrix.common.memPeak);
  }
  matrix.common.memLimit = 0;
  record.reset();
  return buildRecord(matrix, record, sorted, dcMode, cost[1] < cost[0]);
}

} // namespace

bool KluMatrix::analyse() {
  YVector<KluElementLoc> sorted = elementMap.entries();
  std::sort(sorted.begin(), sorted.end(), byColumnThenRow);
  bool ok = analyseRecord(*this, main, sorted, false);
  if (ok && options.useDcMatrix)
    ok = analyseRecord(*this, dc, sorted, true);
  analysed = true;
  return ok;
}
