// Counted, 16-byte aligned memory of the sparse LU core: accounting, the
// memLimit cap, refused reallocations, parameter ranges, and a factorization
// whose storage growth the cap refuses, and storage sized to what the factors
// use.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sparse/klu/KluCore.h"
#include "sparse/tests/KluTestMatrices.h"

namespace {

// Reads the 16-bit distance that the allocator keeps in the two bytes just before a block it hands
// out. The block must come from kluMalloc or kluRealloc and must not be null, since the read lies
// outside the caller's own bytes.
uint16_t distanceBefore(const void* block) {
  uint16_t d;
  std::memcpy(&d, static_cast<const unsigned char*>(block) - 2, 2);
  return d;
}

KluCommon defaults() {
  KluCommon c;
  kluDefaults(&c);
  return c;
}

TEST(KluMemory, ZeroElementsCountOneElementPlusTheReserve) {
  KluCommon c = defaults();
  void* block = kluMalloc(0, 16, &c);
  ASSERT_NE(block, nullptr);
  // Zero elements count as one of 16 bytes, and the reserve adds 16 more, which makes 32.
  EXPECT_EQ(c.memUsage, 32u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  // The free is given the same count and size as the allocation, so that the same 32 bytes come
  // off the usage; the peak below stays where it was.
  EXPECT_EQ(kluFree(block, 0, 16, &c), nullptr);
  EXPECT_EQ(c.memUsage, 0u);
  EXPECT_EQ(c.memPeak, 32u);
}

// std::aligned_alloc wants a size that is a multiple of the alignment, so the request is rounded
// up: 40 bytes become 48.
void* alignedMalloc(std::size_t bytes) { return std::aligned_alloc(16, (bytes + 15) / 16 * 16); }

TEST(KluMemory, AnAlignedAllocationIsHandedOutSixteenBytesIn) {
  KluCommon c = defaults();
  c.mallocFunc = alignedMalloc;
  void* block = kluMalloc(3, 8, &c);
  ASSERT_NE(block, nullptr);
  // The allocation already starts on a 16-byte boundary, so the whole reserve is skipped, which
  // leaves room for the distance itself in front of the block.
  EXPECT_EQ(distanceBefore(block), 16);
  kluFree(block, 3, 8, &c);
  EXPECT_EQ(c.memUsage, 0u);
}

TEST(KluMemory, LimitIsInclusive) {
  // With 900 bytes already counted, 84 + 16 more reach exactly 1000 and are granted, while 85 + 16
  // would make 1001. A limit of zero or below means no cap.
  struct Case {
    int64_t limit;
    std::size_t bytes;
    bool granted;
  } cases[] = {{1000, 84, true}, {1000, 85, false}, {0, 85, true}, {-1, 85, true}};
  for (const Case& k : cases) {
    KluCommon c = defaults();
    void* base = kluMalloc(884, 1, &c); // 884 + 16 = 900 bytes counted
    ASSERT_EQ(c.memUsage, 900u);
    c.memLimit = k.limit;
    void* block = kluMalloc(k.bytes, 1, &c);
    EXPECT_EQ(block != nullptr, k.granted) << k.limit << " " << k.bytes;
    if (!k.granted) {
      EXPECT_EQ(c.status, KluOutOfMemory);
      EXPECT_EQ(c.memUsage, 900u);
    }
    // After a refusal the block is null, and freeing it must take nothing off the count; otherwise
    // the usage would not end at 0.
    kluFree(block, k.bytes, 1, &c);
    kluFree(base, 884, 1, &c);
    EXPECT_EQ(c.memUsage, 0u);
  }
}

TEST(KluMemory, RefusedArgumentsAndOverflow) {
  KluCommon c = defaults();
  // An element size of zero is invalid, unlike an element count of zero, which is treated as one.
  EXPECT_EQ(kluMalloc(4, 0, &c), nullptr);
  EXPECT_EQ(c.status, KluInvalid);
  EXPECT_EQ(kluMalloc(INT32_MAX, 1, &c), nullptr);
  EXPECT_EQ(c.status, KluTooLarge);
  EXPECT_EQ(kluMalloc(4, 8, nullptr), nullptr);
  int ok = 1;
  EXPECT_EQ(kluAddSize(SIZE_MAX, 1, &ok), SIZE_MAX);
  EXPECT_EQ(ok, 0);
  // The size helpers clear the flag on overflow but do not set it again, so it has to be reset
  // before the next independent check.
  ok = 1;
  EXPECT_EQ(kluMultSize(7, 0, &ok), 0u);
  EXPECT_EQ(kluMultSize(7, 6, &ok), 42u);
  EXPECT_EQ(ok, 1);
  // The true product is one more than SIZE_MAX and would wrap to 0, so the helper returns SIZE_MAX
  // instead of a small size that looks valid.
  EXPECT_EQ(kluMultSize(SIZE_MAX / 2 + 1, 2, &ok), SIZE_MAX);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(kluMultSize(1, 1, &ok), SIZE_MAX) << "a cleared flag stays cleared";
  c.status = KluOk;
  // The same wrapping product reached through the allocator: it must be refused as out of memory
  // with nothing counted, not granted as a tiny block.
  EXPECT_EQ(kluMalloc(2, SIZE_MAX / 2 + 1, &c), nullptr);
  EXPECT_EQ(c.status, KluOutOfMemory);
  EXPECT_EQ(c.memUsage, 0u);
}

TEST(KluMemory, ReallocOfNullAllocatesAndARefusedGrowthKeepsTheBlock) {
  KluCommon c = defaults();
  auto* block = static_cast<int32_t*>(kluRealloc(4, 0, sizeof(int32_t), nullptr, &c));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(c.memUsage, 32u);
  for (int i = 0; i < 4; ++i)
    block[i] = 10 + i;
  // Growing to 100 integers needs 400 + 16 = 416 bytes, far above this cap. The refused call
  // returns the old block and not null, so a caller can tell the failure only from the status.
  c.memLimit = 40;
  EXPECT_EQ(kluRealloc(100, 4, sizeof(int32_t), block, &c), block);
  EXPECT_EQ(c.status, KluOutOfMemory);
  EXPECT_EQ(c.memUsage, 32u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(block[i], 10 + i);
  c.memLimit = 0;
  c.status = KluOk;
  block = static_cast<int32_t*>(kluRealloc(100, 4, sizeof(int32_t), block, &c));
  EXPECT_EQ(c.status, KluOk);
  EXPECT_EQ(c.memUsage, 416u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(block[i], 10 + i);
  // The count passed is the grown one, 100, so that the full 416 bytes are taken off.
  kluFree(block, 100, sizeof(int32_t), &c);
  EXPECT_EQ(c.memUsage, 0u);
}

TEST(KluMemory, DefaultsAndParameterRanges) {
  EXPECT_EQ(kluDefaults(nullptr), 0);
  KluCommon c;
  // kluDefaults leaves this field as it finds it, so the marker must survive the call.
  c.singularCol = 77;
  ASSERT_EQ(kluDefaults(&c), 1);
  EXPECT_EQ(c.singularCol, 77);
  EXPECT_EQ(c.pivrel, 0.001);
  EXPECT_EQ(c.scaling, 2);
  const CscMatrix m = resistorGrid(3, 1);
  KluSymbolic* s = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &c);
  // Allocating a numeric record writes corrected parameters back into the common record: pivrel is
  // held to 0 to 1, so 5 becomes 1 and -1 becomes 0, and memGrowth is raised to at least 1.
  struct Case {
    double pivrel, memGrowth, expectedPivrel, expectedGrowth;
  } cases[] = {{5, 0.5, 1, 1}, {-1, 2, 0, 2}};
  for (const Case& k : cases) {
    c.pivrel = k.pivrel;
    c.memGrowth = k.memGrowth;
    KluNumeric* num = kluAllocNumeric(s, &c);
    EXPECT_EQ(c.pivrel, k.expectedPivrel);
    EXPECT_EQ(c.memGrowth, k.expectedGrowth);
    kluFreeNumeric(&num, &c);
  }
  EXPECT_EQ(kluAllocNumeric(nullptr, &c), nullptr);
  EXPECT_EQ(c.status, KluInvalid);
  kluFreeSymbolic(&s, &c);
  EXPECT_EQ(c.memUsage, 0u);
}

// A block whose storage must grow while the cap forbids it: the
// factorization fails with KluOutOfMemory and releases the record.
TEST(KluMemory, CapRefusesStorageGrowthDuringFactorization) {
  const CscMatrix m = randomSparse(200, 5, 61);
  for (bool quad : {false, true}) {
    KluCommon c = defaults();
    c.ordering = KluOrderColamd; // no fill estimate: the initial storage is small
    c.initMem = 1;
    KluSymbolic* s = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &c);
    KluNumeric* num = kluAllocNumeric(s, &c);
    const uint64_t before = c.memUsage;
    // The cap is set from the usage after the record is allocated, so the record itself fits and
    // only 64 KiB remain for the factors to grow into.
    c.memLimit = static_cast<int64_t>(before + 64 * 1024);
    std::vector<Quad> qx(m.Ax.begin(), m.Ax.end());
    const int result = quad ? kluFactorQuad(m.Ap.data(), m.Ai.data(), qx.data(), nullptr, num, s, &c)
                            : kluFactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, num, s, &c);
    EXPECT_EQ(result, 0) << quad;
    EXPECT_EQ(c.status, KluOutOfMemory) << quad;
    c.memLimit = 0;
    // The numeric record is not freed here because the failed factorization has already released
    // it and num is left dangling; a second free would be an error.
    kluFreeSymbolic(&s, &c);
    EXPECT_EQ(c.memUsage, 0u) << quad << ": the record was released";
  }
}

TEST(KluMemory, EverythingIsReturnedAfterFactorAndFree) {
  const CscMatrix m = mnaCircuit(10, 8, 5);
  KluCommon c = defaults();
  KluSymbolic* s = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &c);
  KluNumeric* num = kluAllocNumeric(s, &c);
  ASSERT_EQ(kluFactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, num, s, &c), 1);
  // The real and complex records share one analysis and one common record, so the final count
  // covers both families together.
  KluNumericComplex* z = kluAllocNumericComplex(s, &c);
  std::vector<Complex80> zx;
  for (Real80 v : m.Ax)
    zx.push_back({v, v / 3});
  ASSERT_EQ(kluFactorComplex(m.Ap.data(), m.Ai.data(), zx.data(), nullptr, z, s, &c), 1);
  kluFreeNumericComplex(&z, &c);
  kluFreeNumeric(&num, &c);
  kluFreeSymbolic(&s, &c);
  EXPECT_EQ(c.memUsage, 0u);
  EXPECT_GT(c.memPeak, 0u);
}

// The analysis and the factorization keep no more storage than they use: the
// block arrays have room for the blocks found, each block's LU storage
// shrinks to its units whatever the estimate was, and the record's X holds
// one right-hand side until a solve of several grows it.
TEST(KluMemory, FactorsKeepOnlyTheStorageTheyUse) {
  struct Case {
    const char* name;
    CscMatrix m;
    int32_t ordering;
  } cases[] = {{"grid, AMD", resistorGrid(12, 4), KluOrderAmd},
               {"mna circuit, AMD", mnaCircuit(10, 8, 5), KluOrderAmd},
               {"random, COLAMD", randomSparse(150, 4, 9), KluOrderColamd}};
  for (const Case& k : cases) {
    const CscMatrix& m = k.m;
    KluCommon c = defaults();
    c.ordering = k.ordering;
    KluSymbolic* s = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &c);
    EXPECT_EQ(s->blockRoom, std::max(s->numBlocks, 1)) << k.name;
    KluNumeric* num = kluAllocNumeric(s, &c);
    ASSERT_EQ(kluFactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, num, s, &c), 1) << k.name;
    for (int32_t b = 0; b < s->numBlocks; ++b) {
      // A block of a single row and column has no LU storage, and its pointer is null.
      if (num->luBlocks[b]) {
        EXPECT_EQ(num->luCapacity[b], std::max<uint64_t>(num->luUsed[b], 1)) << k.name << " block " << b;
      }
    }
    // One right-hand side takes 16 bytes for each row; the solve of three below grows X to three
    // times that, and it keeps that size afterwards.
    EXPECT_EQ(num->workSize, sizeof(Real80) * static_cast<std::size_t>(m.n)) << k.name;
    std::vector<Real80> b(3 * static_cast<std::size_t>(m.n), 1);
    ASSERT_EQ(kluSolve(s, num, m.n, 3, b.data(), &c), 1) << k.name;
    EXPECT_EQ(num->workSize, 3 * sizeof(Real80) * static_cast<std::size_t>(m.n)) << k.name;
    kluFreeNumeric(&num, &c);
    kluFreeSymbolic(&s, &c);
    EXPECT_EQ(c.memUsage, 0u) << k.name;
  }
}

} // namespace
