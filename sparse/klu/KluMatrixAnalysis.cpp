// Analysis of the KLU solver's matrix: compressed-column patterns from the
// element map (with or without the DC-only elements), the MNA row preorder,
// and the trial factorizations that decide whether the preorder pays.
#include <algorithm>
#include <cfloat>

#include "sparse/klu/KluFactorSteps.h"
#include "sparse/klu/KluMatrix.h"
#include "sparse/klu/KluMnaPreorder.h"

namespace {

// Compressed columns of the map's elements (without the DC-only ones in DC
// mode), rows renumbered by rowOf and ascending in each column, built by two
// counting passes (by row, then by column) in time linear in the elements and
// the size. False on a repeated row.
template <class RowOf>
bool buildPattern(int32_t n, const YVector<KluElementLoc>& elements, bool dcMode, RowOf rowOf,
                  YVector<int32_t>& starts, YVector<int32_t>& rows, YVector<int32_t>& elementIndex) {
  const auto included = [&](const KluElementLoc& e) { return !(dcMode && e.keepOutOfDc); };
  const std::size_t size = static_cast<std::size_t>(n);
  YVector<int32_t> rowStarts(size + 1);
  starts = YVector<int32_t>(size + 1);
  for (const KluElementLoc& e : elements)
    if (included(e)) {
      ++rowStarts[static_cast<std::size_t>(rowOf(e.row)) + 1];
      ++starts[static_cast<std::size_t>(e.column) + 1];
    }
  for (std::size_t i = 0; i < size; ++i) {
    rowStarts[i + 1] += rowStarts[i];
    starts[i + 1] += starts[i];
  }
  const auto count = static_cast<std::size_t>(starts[size]);
  YVector<int32_t> byRow(count);
  for (std::size_t k = 0; k < elements.size(); ++k)
    if (included(elements[k]))
      byRow[static_cast<std::size_t>(rowStarts[rowOf(elements[k].row)]++)] = static_cast<int32_t>(k);
  rowStarts = {};
  rows = YVector<int32_t>(count);
  elementIndex = YVector<int32_t>(count);
  YVector<int32_t> fill(starts);
  for (int32_t k : byRow) {
    const auto p = static_cast<std::size_t>(fill[static_cast<std::size_t>(elements[k].column)]++);
    rows[p] = rowOf(elements[k].row);
    elementIndex[p] = k;
  }
  for (std::size_t c = 0; c < size; ++c)
    for (int32_t p = starts[c] + 1; p < starts[c + 1]; ++p)
      if (rows[p] == rows[p - 1])
        return false;
  return true;
}

bool isIdentity(const YVector<int32_t>& perm) {
  for (std::size_t i = 0; i < perm.size(); ++i)
    if (perm[i] != static_cast<int32_t>(i))
      return false;
  return true;
}

const auto kSameRow = [](int32_t row) { return row; };

// The record's pattern and value maps. False when the pattern is bad.
bool buildRecordPattern(KluMatrix& matrix, KluFactorRecord& record, bool dcMode) {
  YVector<int32_t> elementIndex;
  if (!buildPattern(matrix.size, matrix.elementMap.entries(), dcMode, kSameRow, record.columnStarts,
                    record.rowIndices, elementIndex))
    return false;
  if (record.complex) {
    record.valueMap = YVector<int32_t>(elementIndex.size());
    for (std::size_t p = 0; p < elementIndex.size(); ++p)
      record.valueMap[p] = 2 * elementIndex[p];
    record.elementIndexMap = std::move(elementIndex);
  } else {
    record.valueMap = std::move(elementIndex);
  }
  return true;
}

// Symbolic analysis of the record's pattern, its rows first put in the given
// MNA preorder (empty: none).
void analysePattern(KluMatrix& matrix, KluFactorRecord& record, bool dcMode, const YVector<int32_t>& perm) {
  const int32_t n = matrix.size;
  if (perm.empty()) {
    record.symbolic = kluAnalyze(n, record.columnStarts.data(), record.rowIndices.data(), &matrix.common);
    return;
  }
  YVector<int32_t> inverse(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    inverse[perm[i]] = i;
  YVector<int32_t> starts, rows, unused;
  buildPattern(n, matrix.elementMap.entries(), dcMode, [&](int32_t row) { return inverse[row]; }, starts, rows,
               unused);
  unused = {};
  record.symbolic = kluAnalyze(n, starts.data(), rows.data(), &matrix.common);
  if (record.symbolic)
    for (int32_t k = 0; k < n; ++k)
      record.symbolic->rowPerm[k] = perm[record.symbolic->rowPerm[k]];
}

// The MNA preorder of the record's pattern, or nothing when it moves no row
// (the analysis is then the same with it or without).
YVector<int32_t> movingPreorder(const KluMatrix& matrix, const KluFactorRecord& record) {
  YVector<int32_t> perm = kluMnaPreorder(matrix.size, record.columnStarts, record.rowIndices);
  return isIdentity(perm) ? YVector<int32_t>() : perm;
}

// Pattern and symbolic analysis of one record, with the MNA row preorder
// when asked. False when the pattern is bad.
bool buildRecord(KluMatrix& matrix, KluFactorRecord& record, bool dcMode, bool preorder) {
  if (!buildRecordPattern(matrix, record, dcMode))
    return false;
  analysePattern(matrix, record, dcMode, preorder ? movingPreorder(matrix, record) : YVector<int32_t>());
  return true;
}

// Cost of factoring with the record as built: the flop count, or the largest
// double when the factorization fails.
double trialCost(KluMatrix& matrix, KluFactorRecord& record) {
  if (!kluEscalatingFactor(matrix, record, 0) || !kluFlops(record.symbolic, record.numeric, &matrix.common))
    return DBL_MAX;
  return matrix.common.flops;
}

bool analyseRecord(KluMatrix& matrix, KluFactorRecord& record, bool dcMode) {
  const int32_t mode = matrix.options.mnaPreorder;
  if (mode != 2) {
    record.reset();
    return buildRecord(matrix, record, dcMode, mode != 0);
  }
  // Trying both orders pays only when the preorder moves a row.
  record.reset();
  if (!buildRecordPattern(matrix, record, dcMode))
    return false;
  const YVector<int32_t> perm = movingPreorder(matrix, record);
  if (perm.empty()) {
    analysePattern(matrix, record, dcMode, {});
    return true;
  }
  double cost[2] = {DBL_MAX, DBL_MAX};
  uint64_t largestPeak = 0;
  for (int trial = 0; trial < 2; ++trial) {
    record.releaseFactors();
    matrix.common.memLimit = 0;
    analysePattern(matrix, record, dcMode, trial == 1 ? perm : YVector<int32_t>());
    matrix.common.memLimit = static_cast<int64_t>(5 * largestPeak);
    cost[trial] = trialCost(matrix, record);
    largestPeak = std::max(largestPeak, matrix.common.memPeak);
  }
  matrix.common.memLimit = 0;
  // The preorder's analysis, the last tried, stays when it won; no trial's
  // factors do.
  const bool preorderWon = cost[1] < cost[0];
  record.releaseFactors(preorderWon);
  if (!preorderWon)
    analysePattern(matrix, record, dcMode, {});
  return true;
}

} // namespace

bool KluMatrix::analyse() {
  bool ok = analyseRecord(*this, main, false);
  if (ok && options.useDcMatrix)
    ok = analyseRecord(*this, dc, true);
  elementMap.releaseLookup();
  analysed = true;
  return ok;
}
