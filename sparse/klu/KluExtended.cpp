// The 80-bit extended family of the sparse LU core, and the flop count that
// the extended and binary128 families share.
#include "sparse/klu/KluFactorT.h"
#include "sparse/klu/KluRefactorT.h"
#include "sparse/klu/KluSolveT.h"

using namespace klu_detail;

// Binds the Real80 entry type to the shared templates, each entry point forwarding its arguments
// unchanged. The flop count at the end has its own code: it reads only column lengths and U row
// indices, never values, so it works on the factors of both real families.
int kluFactor(const int32_t* Ap, const int32_t* Ai, const Real80* Ax, const int32_t* valueMap, KluNumeric* numeric,
              KluSymbolic* symbolic, KluCommon* common) {
  return factorT<Real80>(Ap, Ai, Ax, valueMap, numeric, symbolic, common);
}

int kluRefactor(const int32_t* Ap, const int32_t* Ai, const Real80* Ax, const int32_t* valueMap,
                KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common, bool measureGrowth) {
  return refactorT<Real80>(Ap, Ai, Ax, valueMap, symbolic, numeric, common, measureGrowth);
}

int kluScale(int scaling, int32_t n, const int32_t* Ap, const int32_t* Ai, const Real80* Ax, Real80* scaleFactors,
             int32_t* duplicateWork, KluCommon* common, const int32_t* valueMap) {
  return scaleT<Real80>(scaling, n, Ap, Ai, Ax, scaleFactors, duplicateWork, common, valueMap);
}

int kluSolve(KluSymbolic* symbolic, KluNumeric* numeric, int32_t ldim, int32_t nrhs, Real80* B, KluCommon* common) {
  return solveT<Real80>(symbolic, numeric, ldim, nrhs, B, common);
}

int kluRgrowth(const int32_t* Ap, const int32_t* Ai, const Real80* Ax, const int32_t* valueMap,
               KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common) {
  return rgrowthT<Real80>(Ap, Ai, Ax, valueMap, symbolic, numeric, common);
}

// An update with a column of L costs a multiply and a subtract per entry, and the division by the
// pivot costs one per entry. A dense block of order 3 has L lengths 2, 1, 0, so its columns cost
// 2, 4 + 1 and 4 + 2, together 13.
int kluFlops(KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common) {
  if (!common)
    return 0;
  // The count stays at -1 when a record is null.
  common->flops = -1;
  if (!symbolic || !numeric) {
    common->status = KluInvalid;
    return 0;
  }
  common->status = KluOk;
  double flops = 0;
  for (int32_t blk = 0; blk < symbolic->numBlocks; ++blk) {
    const int32_t k1 = symbolic->blockBounds[blk], nk = symbolic->blockBounds[blk + 1] - k1;
    // A block of order one has empty L and U columns and adds nothing.
    if (nk == 1)
      continue;
    KluSlot16* lu = numeric->luBlocks[blk];
    for (int32_t k = 0; k < nk; ++k) {
      const int32_t* ui = columnIndices(lu, numeric->upperStart[k1 + k]);
      for (int32_t p = 0; p < numeric->upperLen[k1 + k]; ++p)
        flops += 2.0 * numeric->lowerLen[k1 + ui[p]];
      flops += numeric->lowerLen[k1 + k];
    }
  }
  common->flops = flops;
  return 1;
}
