// Records of the sparse LU core: parameters and statistics, the symbolic
// analysis, the numeric factors (one layout per entry size) and the statuses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"

enum KluStatus : int {
  KluOk = 0,
  KluSingular = 1,
  KluOutOfMemory = -2,
  KluInvalid = -3,
  KluTooLarge = -4,
};

struct KluCommon;

using KluMallocFunc = void* (*)(std::size_t);
using KluReallocFunc = void* (*)(void*, std::size_t);
using KluFreeFunc = void (*)(void*);
using KluCallocFunc = void* (*)(std::size_t, std::size_t);
using KluUserOrdering = int32_t (*)(int32_t n, int32_t* Ap, int32_t* Ai, int32_t* perm, KluCommon* common);

struct KluCommon {
  double pivrel;
  double memGrowth;
  double initMemAmd;
  double initMem;
  double btfMaxWork;
  int32_t useBtf;
  int32_t ordering;
  int32_t scaling;
  KluMallocFunc mallocFunc;
  KluReallocFunc reallocFunc;
  KluFreeFunc freeFunc;
  KluCallocFunc callocFunc;
  KluUserOrdering userOrdering;
  void* userData;
  int32_t haltIfSingular;
  int32_t status;
  int32_t reallocCount;
  int32_t structuralRank;
  int32_t numericalRank;
  int32_t singularCol;
  int32_t offDiagPivots;
  double flops;
  double rcond;
  double condest;
  double rgrowth;
  double btfWork;
  uint64_t memUsage;
  uint64_t memPeak;
  int64_t memLimit;
};

// Records a zero pivot at pivot position `position` (original column
// `column`); the first one found is kept.
inline void kluNoteSingular(KluCommon* common, int32_t position, int32_t column) {
  common->status = KluSingular;
  if (common->numericalRank == -1) {
    common->numericalRank = position;
    common->singularCol = column;
  }
}

// Orderings of KluCommon::ordering.
enum KluOrdering : int32_t { KluOrderAmd = 0, KluOrderColamd = 1, KluOrderGiven = 2, KluOrderUser = 3 };

struct KluSymbolic {
  double symmetry;
  double estFlops;
  double lnz;
  double unz;
  double* blockLnz;
  int32_t n;
  int32_t nz;
  int32_t* rowPerm;
  int32_t* colPerm;
  int32_t* blockBounds;
  int32_t blockRoom; // blocks blockBounds and blockLnz have room for
  int32_t nzOff;
  int32_t numBlocks;
  int32_t maxBlock;
  int32_t ordering;
  int32_t btfUsed;
  int32_t structuralRank;
};

// A value of a diagonal block as the refactorization scatters it: its cell in
// the value array and its row within the block.
struct KluScatterEntry {
  int32_t cell;
  int32_t row;
};

// Numeric factors with entries of type Entry (16 bytes for the extended and
// binary128 variants, 32 bytes for complex). The LU storage unit is one entry.
template <class Entry>
struct KluNumericT {
  int32_t n;
  int32_t numBlocks;
  int32_t lnz;
  int32_t unz;
  int32_t maxLnzBlock;
  int32_t maxUnzBlock;
  int32_t* rowPerm;
  int32_t* rowPermInv;
  int32_t* lowerStart;
  int32_t* upperStart;
  int32_t* lowerLen;
  int32_t* upperLen;
  Entry** luBlocks;
  uint64_t* luUsed;
  uint64_t* luCapacity;
  Entry* upperDiag;
  Real80* rowScale;
  Real80* rowScaleStore;
  uint64_t workSize;
  void* work;
  Entry* xWork; // the dense accumulator X, n entries per right-hand side held
  int32_t* offStart;
  int32_t* offRow;
  Entry* offVal;
  int32_t nzOff;
  // Per column of L (local to its block): how many columns from it on are
  // each nested in the one before, as the factorization found them.
  uint8_t* nestedRun;
  // Per block: whether its L and U values are exact pairs of doubles (the
  // extended family's refactorization) or entries, and for how many more
  // refactorizations it stays in entries after its values left pairs
  // (kLuPlain, kLuSplit and above in KluValueCells.h).
  uint8_t* luSplit;
  // Solves left that go straight to plain cells, set after a solve whose
  // values did not fit in pairs of doubles (the extended family).
  int32_t plainSolvesAhead;
  // Where the refactorization takes each value from and puts it, so that it
  // reads the pattern, the value map and the row order once per
  // factorization instead of once per value: pivot column k's values inside
  // its block are scatterEntries[scatterStart[k] .. scatterStart[k + 1]), in
  // stored order except that in a block of several columns the pivot row's
  // last value comes first, and offVal[t] comes from cell scatterOff[t]. Sized by the
  // analysis; filled on the first refactorization after a factorization, for
  // the value map scatterValueMap.
  int32_t* scatterStart;
  KluScatterEntry* scatterEntries;
  int32_t scatterCapacity; // entries scatterEntries has room for
  int32_t* scatterOff;
  const int32_t* scatterValueMap;
  int32_t scatterFilled;
};

// The 16-byte record serves the extended and the binary128 families alike:
// its entry slots hold whichever family last factored it.
struct KluSlot16 {
  alignas(16) unsigned char bytes[16];
};
using KluNumeric = KluNumericT<KluSlot16>;
using KluNumericComplex = KluNumericT<Complex80>;

static_assert(sizeof(KluSlot16) == 16 && sizeof(Real80) == 16 && sizeof(Quad) == 16);
