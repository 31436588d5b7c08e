// The complex family of the sparse LU core: entries of two 80-bit values,
// with the transposed and conjugate-transposed solves.
#include "sparse/klu/KluFactorT.h"
#include "sparse/klu/KluRefactorT.h"
#include "sparse/klu/KluSolveT.h"

using namespace klu_detail;

// Binds the Complex80 entry type to the shared factor, refactor, scale, solve and growth
// templates, so each entry point only forwards its arguments and hands back the template's result.
// The factors live in a KluNumericComplex record, which a full factorization must fill before a
// refactorization or a solve can use it.
Real80 kluComplexMagnitude(const Complex80& x) { return KluEntryTraits<Complex80>::magnitude(x); }

// The numeric record comes before the symbolic one here, while the refactorization and the solves
// take them the other way round.
int kluFactorComplex(const int32_t* Ap, const int32_t* Ai, const Complex80* Ax, const int32_t* valueMap,
                     KluNumericComplex* numeric, KluSymbolic* symbolic, KluCommon* common) {
  return factorT<Complex80>(Ap, Ai, Ax, valueMap, numeric, symbolic, common);
}

int kluRefactorComplex(const int32_t* Ap, const int32_t* Ai, const Complex80* Ax, const int32_t* valueMap,
                       KluSymbolic* symbolic, KluNumericComplex* numeric, KluCommon* common) {
  return refactorT<Complex80>(Ap, Ai, Ax, valueMap, symbolic, numeric, common);
}

// The scale factors are real, so both parts of an entry are divided by the same number and its
// phase is kept.
int kluScaleComplex(int scaling, int32_t n, const int32_t* Ap, const int32_t* Ai, const Complex80* Ax,
                    Real80* scaleFactors, int32_t* duplicateWork, KluCommon* common, const int32_t* valueMap) {
  return scaleT<Complex80>(scaling, n, Ap, Ai, Ax, scaleFactors, duplicateWork, common, valueMap);
}

int kluSolveComplex(KluSymbolic* symbolic, KluNumericComplex* numeric, int32_t ldim, int32_t nrhs, Complex80* B,
                    KluCommon* common) {
  return solveT<Complex80>(symbolic, numeric, ldim, nrhs, B, common);
}

// With conjugate set the conjugate transpose is solved instead of the plain transpose.
int kluSolveTransposeComplex(KluSymbolic* symbolic, KluNumericComplex* numeric, int32_t ldim, int32_t nrhs,
                             Complex80* B, bool conjugate, KluCommon* common) {
  return transposeSolveT<Complex80>(symbolic, numeric, ldim, nrhs, B, conjugate, common);
}

int kluRgrowthComplex(const int32_t* Ap, const int32_t* Ai, const Complex80* Ax, const int32_t* valueMap,
                      KluSymbolic* symbolic, KluNumericComplex* numeric, KluCommon* common) {
  return rgrowthT<Complex80>(Ap, Ai, Ax, valueMap, symbolic, numeric, common);
}
