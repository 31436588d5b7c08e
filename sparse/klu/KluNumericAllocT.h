// Allocation and release of numeric factor records, written once over the
// entry slot: every array the factorizations keep between calls.
#pragma once

#include <algorithm>

#include "sparse/klu/KluCore.h"
#include "sparse/klu/KluTypedMemory.h"

namespace klu_detail {

// Also takes the partly built records that allocNumeric gives up on. A null record counts as
// released and returns 1; only a missing `common` returns 0.
template <class Slot>
int freeNumeric(KluNumericT<Slot>** numeric, KluCommon* common) {
  if (!common)
    return 0;
  if (!numeric || !*numeric)
    return 1;
  KluNumericT<Slot>* num = *numeric;
  // The counts passed below must match those in allocNumeric, since kluFree works out from them
  // what to take off memUsage.
  const std::size_t n = static_cast<std::size_t>(num->n);
  const std::size_t blocks = static_cast<std::size_t>(num->numBlocks);
  const std::size_t nzOff = static_cast<std::size_t>(num->nzOff);
  // LU storage goes back with the units it holds, so that memUsage returns
  // exactly to its former value.
  if (num->luBlocks)
    for (std::size_t b = 0; b < blocks; ++b)
      if (num->luBlocks[b])
        kluFree(num->luBlocks[b], num->luCapacity ? num->luCapacity[b] : 1, sizeof(Slot), common);
  freeArray(num->rowPerm, n, common);
  freeArray(num->offStart, n + 1, common);
  freeArray(num->offRow, nzOff + 1, common);
  freeArray(num->offVal, nzOff + 1, common);
  freeArray(num->lowerStart, n, common);
  freeArray(num->upperStart, n, common);
  freeArray(num->lowerLen, n, common);
  freeArray(num->upperLen, n, common);
  freeArray(num->luUsed, blocks, common);
  freeArray(num->luCapacity, blocks, common);
  freeArray(num->luBlocks, blocks, common);
  freeArray(num->luSplit, blocks, common);
  freeArray(num->upperDiag, n, common);
  freeArray(num->rowScaleStore, n, common);
  // Not released itself: it is either null or another name for rowScaleStore, as refactorT sets
  // it.
  num->rowScale = nullptr;
  freeArray(num->rowPermInv, n, common);
  freeArray(num->nestedRun, n, common);
  freeArray(num->scatterStart, n + 1, common);
  freeArray(num->scatterEntries, static_cast<std::size_t>(num->scatterCapacity), common);
  freeArray(num->scatterOff, nzOff + 1, common);
  // Counted in bytes, as it was allocated. xWork points to the same block and must not be released
  // as well.
  num->work = kluFree(num->work, num->workSize, 1, common);
  // The record goes last, because the lines above still read its pointers and sizes.
  kluFree(num, 1, sizeof(KluNumericT<Slot>), common);
  *numeric = nullptr;
  return 1;
}

template <class Slot>
KluNumericT<Slot>* allocNumeric(KluSymbolic* symbolic, KluCommon* common) {
  if (!common)
    return nullptr;
  common->numericalRank = -1;
  common->singularCol = -1;
  if (!symbolic) {
    common->status = KluInvalid;
    return nullptr;
  }
  common->status = KluOk;
  // The parameters are clamped in the caller's `common` and stay so: a pivrel of 1.5 becomes 1, a
  // memGrowth of 0.5 becomes 1.
  common->initMemAmd = std::max(1.0, common->initMemAmd);
  common->initMem = std::max(1.0, common->initMem);
  common->pivrel = std::max(0.0, std::min(common->pivrel, 1.0));
  common->memGrowth = std::max(1.0, common->memGrowth);

  auto* num = allocArray<KluNumericT<Slot>>(1, common);
  if (!num) {
    common->status = KluOutOfMemory;
    return nullptr;
  }
  *num = KluNumericT<Slot>{};
  const std::size_t n = static_cast<std::size_t>(symbolic->n);
  const std::size_t blocks = static_cast<std::size_t>(symbolic->numBlocks);
  const std::size_t nzOff = static_cast<std::size_t>(symbolic->nzOff);
  // The sizes go in before any array is allocated, because freeNumeric reads them when an
  // allocation below fails.
  num->n = symbolic->n;
  num->numBlocks = symbolic->numBlocks;
  num->nzOff = symbolic->nzOff;

  num->rowPerm = allocArray<int32_t>(n, common);
  num->offStart = allocArray<int32_t>(n + 1, common);
  num->offRow = allocArray<int32_t>(nzOff + 1, common);
  num->offVal = allocArray<Slot>(nzOff + 1, common);
  num->lowerStart = allocArray<int32_t>(n, common);
  num->upperStart = allocArray<int32_t>(n, common);
  num->lowerLen = allocArray<int32_t>(n, common);
  num->upperLen = allocArray<int32_t>(n, common);
  // A failed allocation is not acted on here; the null stays in the record until the one test of
  // `complete`, so each fill has to check its pointer first.
  num->luUsed = allocArray<uint64_t>(blocks, common);
  if (num->luUsed)
    std::fill_n(num->luUsed, blocks, 0);
  num->luCapacity = allocArray<uint64_t>(blocks, common);
  if (num->luCapacity)
    std::fill_n(num->luCapacity, blocks, 0);
  // A null entry tells freeNumeric that the block has no LU storage yet.
  num->luBlocks = allocArray<Slot*>(blocks, common);
  if (num->luBlocks)
    std::fill_n(num->luBlocks, blocks, nullptr);
  num->luSplit = allocArray<uint8_t>(blocks, common);
  if (num->luSplit)
    std::fill_n(num->luSplit, blocks, 0);
  num->upperDiag = allocArray<Slot>(n, common);
  num->rowScaleStore = allocArray<Real80>(n, common);
  num->rowPermInv = allocArray<int32_t>(n, common);
  num->nestedRun = allocArray<uint8_t>(n, common);
  // Each value of the pattern lies in a diagonal block or off them.
  num->scatterCapacity = std::max(symbolic->nz - symbolic->nzOff, 0);
  num->scatterStart = allocArray<int32_t>(n + 1, common);
  // With nz 100 and nzOff 30 there is room for 70 entries, one for each value inside the diagonal
  // blocks.
  num->scatterEntries = allocArray<KluScatterEntry>(static_cast<std::size_t>(num->scatterCapacity), common);
  num->scatterOff = allocArray<int32_t>(nzOff + 1, common);
  num->rowScale = nullptr;

  // X for one right-hand side; solves of more grow it when they come. The
  // factorization also borrows it for n 80-bit scale factors, which need more
  // room than n entries of a family with 8-byte slots.
  int ok = 1;
  // For n = 1000 this is 16000 bytes with 16-byte slots.
  num->workSize = kluMultSize(std::max(sizeof(Slot), sizeof(Real80)), n, &ok);
  if (!ok) {
    // On overflow kluMultSize returned the largest size_t, which is no size the record holds.
    num->workSize = 0;
    freeNumeric(&num, common);
    // Set after the release, so that this is the status the caller sees.
    common->status = KluTooLarge;
    return nullptr;
  }
  // With a size of 1 the count is in bytes, so the kMaxCount limit in kluMalloc applies to the
  // bytes of X.
  num->work = kluMalloc(num->workSize, 1, common);
  num->xWork = static_cast<Slot*>(num->work);

  const bool complete = num->rowPerm && num->offStart && num->offRow && num->offVal && num->lowerStart &&
                        num->upperStart && num->lowerLen && num->upperLen && num->luUsed && num->luCapacity &&
                        num->luBlocks && num->luSplit && num->upperDiag && num->rowScaleStore && num->rowPermInv &&
                        num->nestedRun && num->scatterStart && num->scatterEntries && num->scatterOff && num->work;
  if (!complete) {
    freeNumeric(&num, common);
    // Replaces whatever status the failed allocation left, KluTooLarge from kluMalloc included.
    common->status = KluOutOfMemory;
    return nullptr;
  }
  return num;
}

// Grows the record's X to hold `columns` right-hand sides. False, with the
// status set, when the memory cannot be had.
template <class Slot>
bool reserveXWork(KluNumericT<Slot>* num, int32_t columns, KluCommon* common) {
  int ok = 1;
  // With 16-byte slots, n = 1000 and 4 columns this is 64000 bytes. Both products share `ok`, so
  // an overflow in either is caught below.
  const std::size_t bytes = kluMultSize(kluMultSize(sizeof(Slot), static_cast<std::size_t>(num->n), &ok),
                                        static_cast<std::size_t>(columns), &ok);
  if (!ok) {
    common->status = KluTooLarge;
    return false;
  }
  // X only grows; a later call for fewer columns keeps the larger block.
  if (bytes <= num->workSize)
    return true;
  void* grown = kluRealloc(bytes, num->workSize, 1, num->work, common);
  // The pointer cannot tell failure, since kluRealloc then returns the old block. It never sets
  // KluOk either, so the status must be KluOk on entry, or a successful growth would be taken for
  // a failure.
  if (common->status != KluOk)
    return false;
  // The old address may be gone, so both pointers change together, and workSize with them, as
  // freeNumeric passes it to kluFree.
  num->work = grown;
  num->xWork = static_cast<Slot*>(grown);
  num->workSize = bytes;
  return true;
}

} // namespace klu_detail
