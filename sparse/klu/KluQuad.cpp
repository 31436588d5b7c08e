// The binary128 family of the sparse LU core: the extended family's steps
// computed in binary128, with scale factors kept in 80 bits.
#include "sparse/klu/KluFactorT.h"
#include "sparse/klu/KluRefactorT.h"
#include "sparse/klu/KluSolveT.h"

using namespace klu_detail;

// The factors go into the same 16-byte slots the extended family uses, and the record has no field
// that tells which family wrote them. The caller must refactor and solve with the family that
// factored.
int kluFactorQuad(const int32_t* Ap, const int32_t* Ai, const Quad* Ax, const int32_t* valueMap, KluNumeric* numeric,
                  KluSymbolic* symbolic, KluCommon* common) {
  return factorT<Quad>(Ap, Ai, Ax, valueMap, numeric, symbolic, common);
}

// Takes `symbolic` before `numeric`, the reverse of kluFactorQuad. Split cells are for 80-bit
// entries only, so binary128 blocks run in plain cells throughout.
int kluRefactorQuad(const int32_t* Ap, const int32_t* Ai, const Quad* Ax, const int32_t* valueMap,
                    KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common, bool measureGrowth) {
  return refactorT<Quad>(Ap, Ai, Ax, valueMap, symbolic, numeric, common, measureGrowth);
}

int kluScaleQuad(int scaling, int32_t n, const int32_t* Ap, const int32_t* Ai, const Quad* Ax, Real80* scaleFactors,
                 int32_t* duplicateWork, KluCommon* common, const int32_t* valueMap) {
  return scaleT<Quad>(scaling, n, Ap, Ai, Ax, scaleFactors, duplicateWork, common, valueMap);
}

int kluSolveQuad(KluSymbolic* symbolic, KluNumeric* numeric, int32_t ldim, int32_t nrhs, Quad* B, KluCommon* common) {
  return solveT<Quad>(symbolic, numeric, ldim, nrhs, B, common);
}

// A refactorization with measureGrowth set already leaves this figure in common->rgrowth, without
// a second walk over the matrix.
int kluRgrowthQuad(const int32_t* Ap, const int32_t* Ai, const Quad* Ax, const int32_t* valueMap,
                   KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common) {
  return rgrowthT<Quad>(Ap, Ai, Ax, valueMap, symbolic, numeric, common);
}
