// A hash of the bits of an extended-precision numeric record's factors,
// whichever cells hold its L and U values: pivot order, pivots, off-diagonal
// part, and the rows and 80-bit values of every L and U column. Two records
// that hold the same factors have equal hashes; two that differ, almost
// surely not.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sparse/klu/KluCore.h"
#include "sparse/klu/KluLuColumns.h"

namespace klu_test {

class FactorBits {
public:
  FactorBits(const KluSymbolic* symbolic, const KluNumeric* numeric) {
    const auto* diag = reinterpret_cast<const Real80*>(numeric->upperDiag);
    const auto* offVal = reinterpret_cast<const Real80*>(numeric->offVal);
    addInts(numeric->rowPerm, symbolic->n);
    for (int32_t k = 0; k < symbolic->n; ++k)
      addValue(diag[k]);
    addInts(numeric->offRow, symbolic->nzOff);
    for (int32_t p = 0; p < symbolic->nzOff; ++p)
      addValue(offVal[p]);
    for (int32_t blk = 0; blk < symbolic->numBlocks; ++blk) {
      const int32_t k1 = symbolic->blockBounds[blk], k2 = symbolic->blockBounds[blk + 1];
      if (k2 - k1 == 1)
        continue;
      auto* lu = reinterpret_cast<Real80*>(numeric->luBlocks[blk]);
      klu_detail::withLuCells<Real80>(numeric, blk, [&](auto cells) {
        using Cells = decltype(cells);
        for (int32_t k = k1; k < k2; ++k) {
          addColumn<Cells>(lu, numeric->lowerStart[k], numeric->lowerLen[k]);
          addColumn<Cells>(lu, numeric->upperStart[k], numeric->upperLen[k]);
        }
      });
    }
  }

  bool operator==(const FactorBits& other) const { return hash_ == other.hash_; }

private:
  template <class Cells>
  void addColumn(Real80* lu, int32_t start, int32_t len) {
    addInts(klu_detail::columnIndices(lu, start), len);
    const auto* values = klu_detail::columnCells<Cells>(lu, start, len);
    for (int32_t p = 0; p < len; ++p)
      addValue(Cells::load(values[p]));
  }
  void addInts(const int32_t* v, int32_t count) { add(v, sizeof(int32_t) * count); }
  // The ten bytes of an x87 value; the rest of its 16-byte cell is padding.
  void addValue(const Real80& v) { add(&v, 10); }
  // FNV-1a.
  void add(const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
      hash_ = (hash_ ^ b[i]) * 1099511628211u;
  }

  uint64_t hash_ = 14695981039346656037u;
};

// The ten value bytes of each of a vector's 80-bit values.
inline std::vector<unsigned char> valueBits(const std::vector<Real80>& values) {
  std::vector<unsigned char> bytes(10 * values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    std::memcpy(bytes.data() + 10 * i, &values[i], 10);
  return bytes;
}

} // namespace klu_test
