// Symbolic analysis of the sparse LU core: block triangular form from BTF and
// a fill-reducing ordering of each diagonal block from AMD or COLAMD.
#include <algorithm>
#include <cassert>
#include <mutex>

extern "C" {
#include <amd.h>
#include <btf.h>
#include <colamd.h>
}

#include "sparse/klu/KluCore.h"
#include "sparse/klu/KluTypedMemory.h"

using klu_detail::allocArray;
using klu_detail::freeArray;

namespace {

// Checks the compressed-column pattern; fills `marker` (n entries) as it goes.
bool patternValid(int32_t n, const int32_t* Ap, const int32_t* Ai, int32_t* marker) {
  // Column numbers start at 0, so -1 marks a row as not yet met in any column. The array needs no
  // reset between columns because each column stamps its own number.
  for (int32_t i = 0; i < n; ++i)
    marker[i] = -1;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = Ap[j]; p < Ap[j + 1]; ++p) {
      const int32_t i = Ai[p];
      // A row stamped with the current column is a duplicate: in column 2 with rows 4, 4 the first
      // sets marker[4] to 2 and the second finds it there and fails. Rows need not be sorted.
      if (i < 0 || i >= n || marker[i] == j)
        return false;
      marker[i] = j;
    }
  return true;
}

// Must pass before patternValid runs, which reads Ai through these starts: a first start of 0 and
// starts that never fall keep every p within 0..Ap[n]-1. An empty matrix (n < 1) is refused.
bool startsValid(int32_t n, const int32_t* Ap, const int32_t* Ai) {
  if (n < 1 || !Ap || !Ai || Ap[0] != 0 || Ap[n] < 0)
    return false;
  for (int32_t j = 0; j < n; ++j)
    if (Ap[j] > Ap[j + 1])
      return false;
  return true;
}

// Scratch that kluAnalyze allocates and frees and orderBlocks reuses for each block. perm, Cp and
// Ci hold block-local numbers, whereas btfRowInv covers the whole matrix. ciSize is the allocated
// length of Ci, which COLAMD needs to know because it works inside that array.
struct BlockWork {
  int32_t* perm = nullptr;
  int32_t* Cp = nullptr;
  int32_t* Ci = nullptr;
  int32_t* btfRowInv = nullptr;
  std::size_t ciSize = 0;
};

// Orders every diagonal block and composes the final permutations.
void orderBlocks(int32_t n, const int32_t* Ap, const int32_t* Ai, const int32_t* btfRow, const int32_t* btfCol,
                 KluSymbolic* sym, BlockWork& w, KluCommon* common) {
  // Inverts the row order, so that an original row index gives its position in the block
  // triangular form.
  for (int32_t k = 0; k < n; ++k)
    w.btfRowInv[btfRow[k]] = k;
  sym->symmetry = -1;
  double lnz = 0, flops = 0;
  int32_t nzOff = 0, largestBlockNz = -1;
  for (int32_t b = 0; b < sym->numBlocks; ++b) {
    const int32_t k1 = sym->blockBounds[b], k2 = sym->blockBounds[b + 1], nk = k2 - k1;
    sym->blockLnz[b] = -1;
    int32_t pc = 0;
    for (int32_t k = k1; k < k2; ++k) {
      w.Cp[k - k1] = pc;
      const int32_t column = btfCol[k];
      for (int32_t p = Ap[column]; p < Ap[column + 1]; ++p) {
        // The form is block upper triangular, so a column's rows lie in its own block or an
        // earlier one. Earlier ones are only counted, since they take no part in the ordering.
        // With k1 = 3, a row at position 1 is counted in nzOff and a row at position 4 is stored
        // as local row 1.
        const int32_t row = w.btfRowInv[Ai[p]];
        if (row < k1)
          ++nzOff;
        else
          w.Ci[pc++] = row - k1;
      }
    }
    w.Cp[nk] = pc;
    // Updated before the ordering, so that the later test pc == largestBlockNz is true when this
    // block has the most entries so far; on a tie the later block wins.
    largestBlockNz = std::max(largestBlockNz, pc);
    double blockLnz, blockFlops;
    // Blocks this small keep their natural order and are counted as if dense: nk = 3 gives 6
    // entries in L and 3 + 5 = 8 operations.
    if (nk <= 3) {
      for (int32_t k = 0; k < nk; ++k)
        w.perm[k] = k;
      blockLnz = nk * (nk + 1) / 2;
      blockFlops = nk * (nk - 1) / 2 + (nk - 1) * nk * (2 * nk - 1) / 6;
    } else if (sym->ordering == KluOrderAmd) {
      double control[AMD_CONTROL], info[AMD_INFO];
      amd_defaults(control);
      const int result = amd_order(nk, w.Cp, w.Ci, w.perm, control, info);
      // Only negative results are failures; AMD also reports success with a positive code when
      // columns were unsorted. Nothing is returned from here, so a failure travels in
      // common->status, which kluAnalyze tests after releasing the scratch.
      if (result < AMD_OK) {
        common->status = result == AMD_OUT_OF_MEMORY ? KluOutOfMemory : KluInvalid;
        return;
      }
      common->memPeak = std::max<uint64_t>(common->memPeak, common->memUsage + static_cast<uint64_t>(info[AMD_MEMORY]));
      // AMD leaves the diagonal out of its count, hence the added nk. Below, each
      // multiply-subtract pair counts as two operations.
      blockLnz = info[AMD_LNZ] + nk;
      blockFlops = 2 * info[AMD_NMULTSUBS_LU] + info[AMD_NDIV];
      if (pc == largestBlockNz)
        sym->symmetry = info[AMD_SYMMETRY];
    } else if (sym->ordering == KluOrderColamd) {
      double knobs[COLAMD_KNOBS];
      int stats[COLAMD_STATS];
      colamd_set_defaults(knobs);
      // COLAMD destroys the pattern in Ci and returns the column order in Cp, so the order is
      // copied to perm, where the composition below expects it for each method.
      if (!colamd(nk, nk, static_cast<int>(w.ciSize), w.Ci, w.Cp, knobs, stats)) {
        common->status = KluInvalid;
        return;
      }
      for (int32_t k = 0; k < nk; ++k)
        w.perm[k] = w.Cp[k];
      blockLnz = -1;
      blockFlops = -1;
    } else {
      // A result of 0 means failure; anything else is taken as the entry count of L, with -1
      // standing for unknown.
      blockLnz = common->userOrdering(nk, w.Cp, w.Ci, w.perm, common);
      if (blockLnz == 0) {
        common->status = KluInvalid;
        return;
      }
      blockFlops = -1;
    }
    sym->blockLnz[b] = blockLnz;
    // One unknown block makes the total unknown for good: counts of 6, -1 and 10 end as -1, not
    // 15.
    lnz = (lnz == -1 || blockLnz == -1) ? -1 : lnz + blockLnz;
    flops = (flops == -1 || blockFlops == -1) ? -1 : flops + blockFlops;
    // The same local order is applied to rows and columns, so entries that the block form put on
    // the diagonal stay there. With k1 = 3 and perm[k] = 2, both sides take position 5 of the
    // block form.
    for (int32_t k = 0; k < nk; ++k) {
      sym->rowPerm[k1 + k] = btfRow[w.perm[k] + k1];
      sym->colPerm[k1 + k] = btfCol[w.perm[k] + k1];
    }
  }
  sym->lnz = sym->unz = lnz;
  sym->estFlops = flops;
  sym->nzOff = nzOff;
}

// The ordering libraries allocate through one process-wide set of functions.
// Analyses may run on several threads; the set is written only when it
// changes, under a lock, so that analyses with the same functions never race.
void handAllocatorsToOrderings(const KluCommon* common) {
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  if (SuiteSparse_config.malloc_func != common->mallocFunc)
    SuiteSparse_config.malloc_func = common->mallocFunc;
  if (SuiteSparse_config.free_func != common->freeFunc)
    SuiteSparse_config.free_func = common->freeFunc;
  if (SuiteSparse_config.calloc_func != common->callocFunc)
    SuiteSparse_config.calloc_func = common->callocFunc;
  if (SuiteSparse_config.realloc_func != common->reallocFunc)
    SuiteSparse_config.realloc_func = common->reallocFunc;
}

// The block arrays, sized for one block per equation until the blocks are
// known, move to arrays with room for those there are; when those cannot be
// had the old ones stay.
void fitBlockArrays(KluSymbolic* sym, KluCommon* common) {
  const std::size_t room = static_cast<std::size_t>(sym->blockRoom);
  const std::size_t blocks = static_cast<std::size_t>(std::max(sym->numBlocks, 1));
  if (blocks >= room)
    return;
  // Shrinking is optional, so the status is put back after the allocations; a failure here must
  // not turn a finished analysis into a failed one.
  const int32_t before = common->status;
  int32_t* bounds = allocArray<int32_t>(blocks + 1, common);
  double* lnz = allocArray<double>(blocks, common);
  common->status = before;
  if (!bounds || !lnz) {
    freeArray(bounds, blocks + 1, common);
    freeArray(lnz, blocks, common);
    return;
  }
  std::copy_n(sym->blockBounds, blocks + 1, bounds);
  std::copy_n(sym->blockLnz, blocks, lnz);
  freeArray(sym->blockBounds, room + 1, common);
  freeArray(sym->blockLnz, room, common);
  sym->blockBounds = bounds;
  sym->blockLnz = lnz;
  // Must change together with the arrays: kluFreeSymbolic derives the sizes it releases from
  // blockRoom, not from numBlocks.
  sym->blockRoom = static_cast<int32_t>(blocks);
}

} // namespace

// Returns 0 only without a common; having nothing to free counts as success. The caller's pointer
// is cleared, which kluAnalyze relies on to return null after a failure.
int kluFreeSymbolic(KluSymbolic** symbolic, KluCommon* common) {
  if (!common)
    return 0;
  if (!symbolic || !*symbolic)
    return 1;
  KluSymbolic* sym = *symbolic;
  const std::size_t n = static_cast<std::size_t>(sym->n);
  freeArray(sym->rowPerm, n, common);
  freeArray(sym->colPerm, n, common);
  const std::size_t blocks = static_cast<std::size_t>(sym->blockRoom);
  freeArray(sym->blockBounds, blocks + 1, common);
  freeArray(sym->blockLnz, blocks, common);
  kluFree(sym, 1, sizeof(KluSymbolic), common);
  *symbolic = nullptr;
  return 1;
}

// Validates the pattern and returns an object with its arrays allocated but the permutations and
// blocks not yet filled in. The caller owns the result and releases it with kluFreeSymbolic.
KluSymbolic* kluAllocSymbolic(int32_t n, const int32_t* Ap, const int32_t* Ai, KluCommon* common) {
  if (!common)
    return nullptr;
  if (!startsValid(n, Ap, Ai)) {
    common->status = KluInvalid;
    return nullptr;
  }
  int32_t* marker = allocArray<int32_t>(n, common);
  if (!marker)
    return nullptr;
  if (!patternValid(n, Ap, Ai, marker)) {
    freeArray(marker, n, common);
    common->status = KluInvalid;
    return nullptr;
  }
  auto* sym = allocArray<KluSymbolic>(1, common);
  if (!sym) {
    freeArray(marker, n, common);
    common->status = KluOutOfMemory;
    return nullptr;
  }
  *sym = KluSymbolic{};
  sym->n = n;
  sym->nz = Ap[n];
  // The validation scratch has the n entries a row permutation needs, so it is kept as rowPerm;
  // its contents are stale until the analysis overwrites them.
  sym->rowPerm = marker;
  sym->colPerm = allocArray<int32_t>(n, common);
  sym->blockBounds = allocArray<int32_t>(static_cast<std::size_t>(n) + 1, common);
  sym->blockLnz = allocArray<double>(n, common);
  // Set before the allocations are checked, because the cleanup below reads it for the sizes.
  sym->blockRoom = n;
  sym->structuralRank = -1;
  sym->symmetry = -1;
  sym->estFlops = -1;
  sym->lnz = sym->unz = -1;
  if (!sym->colPerm || !sym->blockBounds || !sym->blockLnz) {
    kluFreeSymbolic(&sym, common);
    common->status = KluOutOfMemory;
    return nullptr;
  }
  return sym;
}

// Uses the caller's permutations, or the identity for a null one, and at most regroups them into
// diagonal blocks. No fill-reducing ordering runs, so the fill estimates stay -1. Given
// permutations must hold each of 0..n-1 once, since they serve directly as indices.
KluSymbolic* kluAnalyzeGiven(int32_t n, const int32_t* Ap, const int32_t* Ai, const int32_t* rowPerm,
                             const int32_t* colPerm, KluCommon* common) {
  if (!common)
    return nullptr;
  KluSymbolic* sym = kluAllocSymbolic(n, Ap, Ai, common);
  if (!sym)
    return nullptr;
  const int32_t nz = sym->nz;
  for (int32_t k = 0; k < n; ++k)
    sym->colPerm[k] = colPerm ? colPerm[k] : k;
  sym->ordering = KluOrderGiven;
  int32_t maxBlock = n;
  if (common->useBtf) {
    sym->btfUsed = 1;
    int32_t* work = allocArray<int32_t>(4 * static_cast<std::size_t>(n), common);
    int32_t* inverse = allocArray<int32_t>(n, common);
    // Stays null without a rowPerm, which is why the check below treats null as a failure only
    // when one was given.
    int32_t* renumbered = rowPerm ? allocArray<int32_t>(static_cast<std::size_t>(nz) + 1, common) : nullptr;
    if (!work || !inverse || (rowPerm && !renumbered)) {
      freeArray(work, 4 * static_cast<std::size_t>(n), common);
      freeArray(inverse, n, common);
      freeArray(renumbered, static_cast<std::size_t>(nz) + 1, common);
      kluFreeSymbolic(&sym, common);
      common->status = KluOutOfMemory;
      return nullptr;
    }
    const int32_t* rows = Ai;
    // btf_strongcomp accepts a column order but no row order, so the rows are renumbered first.
    // With rowPerm = {2, 0, 1}, inverse[2] is 0 and an entry in row 2 is passed as row 0.
    if (rowPerm) {
      for (int32_t k = 0; k < n; ++k)
        inverse[rowPerm[k]] = k;
      for (int32_t p = 0; p < nz; ++p)
        renumbered[p] = inverse[Ai[p]];
      rows = renumbered;
    }
    // colPerm is both input and output here: it goes in as the given order and comes back
    // regrouped by block.
    sym->numBlocks = btf_strongcomp(n, const_cast<int32_t*>(Ap), const_cast<int32_t*>(rows), sym->colPerm,
                                    sym->rowPerm, sym->blockBounds, work);
    // The row order came back in renumbered rows; this maps it to original row indices.
    if (rowPerm)
      for (int32_t k = 0; k < n; ++k)
        sym->rowPerm[k] = rowPerm[sym->rowPerm[k]];
    // inverse is refilled for the final row order, so that the loop below can tell which entries
    // fall before their column's block.
    for (int32_t k = 0; k < n; ++k)
      inverse[sym->rowPerm[k]] = k;
    maxBlock = 1;
    int32_t nzOff = 0;
    for (int32_t b = 0; b < sym->numBlocks; ++b) {
      const int32_t k1 = sym->blockBounds[b], k2 = sym->blockBounds[b + 1];
      sym->blockLnz[b] = -1;
      maxBlock = std::max(maxBlock, k2 - k1);
      for (int32_t k = k1; k < k2; ++k) {
        const int32_t column = sym->colPerm[k];
        for (int32_t p = Ap[column]; p < Ap[column + 1]; ++p)
          if (inverse[Ai[p]] < k1)
            ++nzOff;
      }
    }
    sym->nzOff = nzOff;
    freeArray(work, 4 * static_cast<std::size_t>(n), common);
    freeArray(inverse, n, common);
    freeArray(renumbered, static_cast<std::size_t>(nz) + 1, common);
  } else {
    sym->btfUsed = 0;
    sym->numBlocks = 1;
    sym->blockBounds[0] = 0;
    sym->blockBounds[1] = n;
    sym->blockLnz[0] = -1;
    for (int32_t k = 0; k < n; ++k)
      sym->rowPerm[k] = rowPerm ? rowPerm[k] : k;
    sym->nzOff = 0;
  }
  sym->maxBlock = maxBlock;
  sym->lnz = sym->unz = -1;
  fitBlockArrays(sym, common);
  return sym;
}

// Validates, finds the blocks, orders each one, then trims the block arrays. Returns null on
// failure with the reason in common->status; otherwise the caller owns the result.
KluSymbolic* kluAnalyze(int32_t n, const int32_t* Ap, const int32_t* Ai, KluCommon* common) {
  if (!common)
    return nullptr;
  common->status = KluOk;
  common->structuralRank = -1;
  if (common->ordering == KluOrderGiven)
    return kluAnalyzeGiven(n, Ap, Ai, nullptr, nullptr, common);
  KluSymbolic* sym = kluAllocSymbolic(n, Ap, Ai, common);
  if (!sym)
    return nullptr;
  const int32_t nz = sym->nz;
  std::size_t orderingWork;
  if (common->ordering == KluOrderColamd)
    orderingWork = colamd_recommended(nz, n, n);
  else if (common->ordering == KluOrderAmd || (common->ordering == KluOrderUser && common->userOrdering))
    orderingWork = static_cast<std::size_t>(nz) + 1;
  else {
    kluFreeSymbolic(&sym, common);
    common->status = KluInvalid;
    return nullptr;
  }
  // Has to come before orderBlocks, where AMD and COLAMD may allocate.
  handAllocatorsToOrderings(common);

  int32_t* btfRow = allocArray<int32_t>(n, common);
  int32_t* btfCol = allocArray<int32_t>(n, common);
  if (!btfRow || !btfCol) {
    freeArray(btfRow, n, common);
    freeArray(btfCol, n, common);
    kluFreeSymbolic(&sym, common);
    common->status = KluOutOfMemory;
    return nullptr;
  }
  sym->ordering = common->ordering;
  int32_t maxBlock = 1;
  if (common->useBtf) {
    sym->btfUsed = 1;
    common->structuralRank = -1;
    common->btfWork = 0;
    int32_t* work = allocArray<int32_t>(5 * static_cast<std::size_t>(n), common);
    if (!work) {
      freeArray(btfRow, n, common);
      freeArray(btfCol, n, common);
      kluFreeSymbolic(&sym, common);
      common->status = KluOutOfMemory;
      return nullptr;
    }
    double workDone = 0;
    int rank = 0;
    sym->numBlocks = btf_order(n, const_cast<int32_t*>(Ap), const_cast<int32_t*>(Ai), common->btfMaxWork,
                               &workDone, btfRow, btfCol, sym->blockBounds, &rank, work);
    common->structuralRank = rank;
    sym->structuralRank = rank;
    common->btfWork += workDone;
    freeArray(work, 5 * static_cast<std::size_t>(n), common);
    // With a structurally singular matrix BTF flags the columns it could not match by storing j as
    // -j - 2; column 3 arrives as -5 and becomes 3 again. The analysis goes on, and the deficiency
    // shows only in structuralRank.
    if (rank < n)
      for (int32_t k = 0; k < n; ++k)
        if (btfCol[k] < -1)
          btfCol[k] = -btfCol[k] - 2;
    for (int32_t b = 0; b < sym->numBlocks; ++b)
      maxBlock = std::max(maxBlock, sym->blockBounds[b + 1] - sym->blockBounds[b]);
  } else {
    sym->btfUsed = 0;
    sym->numBlocks = 1;
    sym->blockBounds[0] = 0;
    sym->blockBounds[1] = n;
    maxBlock = n;
    for (int32_t k = 0; k < n; ++k)
      btfRow[k] = btfCol[k] = k;
    common->btfWork = 0;
  }
  sym->maxBlock = maxBlock;

  BlockWork w;
  // COLAMD's recommended length covers its extra workspace; the maximum guarantees room for every
  // entry whatever the method.
  w.ciSize = std::max<std::size_t>(orderingWork, static_cast<std::size_t>(nz) + 1);
  // Sized by the largest block, because each block starts again at local index 0.
  w.perm = allocArray<int32_t>(maxBlock, common);
  w.Cp = allocArray<int32_t>(static_cast<std::size_t>(maxBlock) + 1, common);
  w.Ci = allocArray<int32_t>(w.ciSize, common);
  w.btfRowInv = allocArray<int32_t>(n, common);
  if (w.perm && w.Cp && w.Ci && w.btfRowInv)
    orderBlocks(n, Ap, Ai, btfRow, btfCol, sym, w, common);
  else
    common->status = KluOutOfMemory;
  freeArray(w.perm, maxBlock, common);
  freeArray(w.Cp, static_cast<std::size_t>(maxBlock) + 1, common);
  freeArray(w.Ci, w.ciSize, common);
  freeArray(w.btfRowInv, n, common);
  freeArray(btfRow, n, common);
  freeArray(btfCol, n, common);
  // An ordering failure or missing scratch ends here; freeing sets sym to null, so the return
  // below hands back null.
  if (common->status < KluOk)
    kluFreeSymbolic(&sym, common);
  else
    fitBlockArrays(sym, common);
  return sym;
}
