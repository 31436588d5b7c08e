// Entry points of the sparse LU core: memory, analysis, and the extended,
// complex and binary128 factorizations, solves and diagnostics.
#pragma once

#include "sparse/klu/KluRecords.h"

// Memory: 16-byte aligned blocks, counted in memUsage and capped by memLimit.
int kluDefaults(KluCommon* common);
void* kluMalloc(std::size_t count, std::size_t size, KluCommon* common);
void* kluFree(void* block, std::size_t count, std::size_t size, KluCommon* common);
void* kluRealloc(std::size_t newCount, std::size_t oldCount, std::size_t size, void* block, KluCommon* common);
std::size_t kluAddSize(std::size_t a, std::size_t b, int* ok);
std::size_t kluMultSize(std::size_t a, std::size_t count, int* ok);

// Symbolic analysis.
KluSymbolic* kluAllocSymbolic(int32_t n, const int32_t* Ap, const int32_t* Ai, KluCommon* common);
KluSymbolic* kluAnalyze(int32_t n, const int32_t* Ap, const int32_t* Ai, KluCommon* common);
KluSymbolic* kluAnalyzeGiven(int32_t n, const int32_t* Ap, const int32_t* Ai, const int32_t* rowPerm,
                             const int32_t* colPerm, KluCommon* common);
int kluFreeSymbolic(KluSymbolic** symbolic, KluCommon* common);

// Numeric records.
KluNumeric* kluAllocNumeric(KluSymbolic* symbolic, KluCommon* common);
KluNumericComplex* kluAllocNumericComplex(KluSymbolic* symbolic, KluCommon* common);
int kluFreeNumeric(KluNumeric** numeric, KluCommon* common);
int kluFreeNumericComplex(KluNumericComplex** numeric, KluCommon* common);

// Extended real family. Ax holds 80-bit values in 16-byte slots; the value of
// stored position p is Ax[valueMap[p]].
int kluFactor(const int32_t* Ap, const int32_t* Ai, const Real80* Ax, const int32_t* valueMap, KluNumeric* numeric,
              KluSymbolic* symbolic, KluCommon* common);
// With measureGrowth the refactorization also sets common->rgrowth as
// kluRgrowth would afterwards.
int kluRefactor(const int32_t* Ap, const int32_t* Ai, const Real80* Ax, const int32_t* valueMap,
                KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common, bool measureGrowth = false);
int kluScale(int scaling, int32_t n, const int32_t* Ap, const int32_t* Ai, const Real80* Ax, Real80* scaleFactors,
             int32_t* duplicateWork, KluCommon* common, const int32_t* valueMap);
int kluSolve(KluSymbolic* symbolic, KluNumeric* numeric, int32_t ldim, int32_t nrhs, Real80* B, KluCommon* common);
int kluRgrowth(const int32_t* Ap, const int32_t* Ai, const Real80* Ax, const int32_t* valueMap,
               KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common);
// Flop count of the factors; serves the extended and binary128 families.
int kluFlops(KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common);

// Binary128 family.
int kluFactorQuad(const int32_t* Ap, const int32_t* Ai, const Quad* Ax, const int32_t* valueMap, KluNumeric* numeric,
                  KluSymbolic* symbolic, KluCommon* common);
int kluRefactorQuad(const int32_t* Ap, const int32_t* Ai, const Quad* Ax, const int32_t* valueMap,
                    KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common, bool measureGrowth = false);
int kluScaleQuad(int scaling, int32_t n, const int32_t* Ap, const int32_t* Ai, const Quad* Ax, Real80* scaleFactors,
                 int32_t* duplicateWork, KluCommon* common, const int32_t* valueMap);
int kluSolveQuad(KluSymbolic* symbolic, KluNumeric* numeric, int32_t ldim, int32_t nrhs, Quad* B, KluCommon* common);
int kluRgrowthQuad(const int32_t* Ap, const int32_t* Ai, const Quad* Ax, const int32_t* valueMap,
                   KluSymbolic* symbolic, KluNumeric* numeric, KluCommon* common);

// Complex family: entries are (real, imaginary) pairs of 80-bit values.
int kluFactorComplex(const int32_t* Ap, const int32_t* Ai, const Complex80* Ax, const int32_t* valueMap,
                     KluNumericComplex* numeric, KluSymbolic* symbolic, KluCommon* common);
int kluRefactorComplex(const int32_t* Ap, const int32_t* Ai, const Complex80* Ax, const int32_t* valueMap,
                       KluSymbolic* symbolic, KluNumericComplex* numeric, KluCommon* common);
int kluScaleComplex(int scaling, int32_t n, const int32_t* Ap, const int32_t* Ai, const Complex80* Ax,
                    Real80* scaleFactors, int32_t* duplicateWork, KluCommon* common, const int32_t* valueMap);
int kluSolveComplex(KluSymbolic* symbolic, KluNumericComplex* numeric, int32_t ldim, int32_t nrhs, Complex80* B,
                    KluCommon* common);
int kluSolveTransposeComplex(KluSymbolic* symbolic, KluNumericComplex* numeric, int32_t ldim, int32_t nrhs,
                             Complex80* B, bool conjugate, KluCommon* common);
int kluRgrowthComplex(const int32_t* Ap, const int32_t* Ai, const Complex80* Ax, const int32_t* valueMap,
                      KluSymbolic* symbolic, KluNumericComplex* numeric, KluCommon* common);

// Magnitude of a complex entry as the complex family measures it.
Real80 kluComplexMagnitude(const Complex80& x);
