// Building the Kundert matrix: translation of external numbers, growth, lookup
// with and without creation, elements after the first ordering, and clearing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "sparse/kundert/KundertMatrix.h"
#include "sparse/tests/KundertMatrixTesting.h"

namespace {

using kundert_test::makeMatrix;

// Complex data is refused by the real build, while size 0 is valid. In the rejected cases create
// returns null, and that null is still passed to destroy.
TEST(KundertMatrixBuild, CreateRejectsNegativeSizeAndComplexRealBuild) {
  struct Case {
    int size;
    bool complex;
    bool complexBuild;
    int status;
  } cases[] = {{-1, false, false, E_BADMATRIX}, {-1, true, true, E_BADMATRIX}, {3, true, false, E_BADMATRIX},
               {3, true, true, 0},             {0, false, false, 0}};
  for (const Case& c : cases) {
    // Starts at -1 so that the cases expecting 0 pass only if create writes the status itself.
    int status = -1;
    if (c.complexBuild) {
      auto* m = KundertComplexMatrix::create(c.size, c.complex, &status);
      EXPECT_EQ(m != nullptr, c.status == 0);
      KundertComplexMatrix::destroy(m);
    } else {
      auto* m = KundertRealMatrix::create(c.size, c.complex, &status);
      EXPECT_EQ(m != nullptr, c.status == 0);
      KundertRealMatrix::destroy(m);
    }
    EXPECT_EQ(status, c.status) << "size " << c.size << " complex " << c.complex;
  }
}

TEST(KundertMatrixBuild, SizesBeyondWhatCanBeCountedAreOutOfMemory) {
  int status = -1;
  EXPECT_EQ(KundertRealMatrix::create(KundertRealMatrix::maximumSize + 1, false, &status), nullptr);
  EXPECT_EQ(status, E_NOMEM);

  auto m = makeMatrix<KundertRealMatrix>(0);
  // The row is the largest int. Growing to it must fail before anything is linked: the lookup
  // returns null, the reason goes into m->error and the element count stays 0.
  EXPECT_EQ(m->findElement(2147483647, 1, true), nullptr);
  EXPECT_EQ(m->error, E_NOMEM);
  EXPECT_EQ(m->elementCount, 0);
  EXPECT_EQ(m->findElement(-1, 2, true), nullptr); // no such equation
  EXPECT_FALSE(m->isRowInUse(-1));
}

TEST(KundertMatrixBuild, FreshMatrixHasDefaults) {
  auto m = makeMatrix<KundertRealMatrix>(2);
  // A request for 2 still reserves 6 slots, so the loop below checks all 6 and not just the first
  // 2.
  EXPECT_EQ(m->allocatedSize, 6);
  EXPECT_EQ(m->allocatedExtSize, 6);
  EXPECT_EQ(m->size, 2);
  EXPECT_EQ(m->extSize, 2);
  // No external number has been translated yet, so currentSize is 0 although size already holds
  // the requested 2.
  EXPECT_EQ(m->currentSize, 0);
  EXPECT_EQ(m->needsOrdering, 1);
  // The expected value is the double 0.001 widened, which differs from 0.001 written directly in
  // the wider type.
  EXPECT_EQ(m->relThreshold, static_cast<Real80>(0.001));
  EXPECT_EQ(m->absThreshold, 0);
  EXPECT_EQ(m->rowOfExt[0], 0);
  for (int i = 1; i <= 6; ++i) {
    // -1 marks an external number that has no internal index, whereas entry 0 maps ground to 0.
    // The inverse map starts as the identity.
    EXPECT_EQ(m->rowOfExt[i], -1);
    EXPECT_EQ(m->extOfRow[i], i);
  }
}

TEST(KundertMatrixBuild, TranslatesRowFirstThenColumn) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  // Row 3 is translated first and takes internal index 1, then column 5 takes 2. Each number gets
  // its row and column index together, so the two maps agree until a reordering.
  Real80* cell = m->findElement(3, 5, true);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(m->rowOfExt[3], 1);
  EXPECT_EQ(m->colOfExt[3], 1);
  EXPECT_EQ(m->rowOfExt[5], 2);
  EXPECT_EQ(m->colOfExt[5], 2);
  EXPECT_EQ(m->extOfRow[1], 3);
  EXPECT_EQ(m->extOfCol[2], 5);
  // extSize is the largest external number seen, here 5, while size counts the internal indices in
  // use, here 2.
  EXPECT_EQ(m->extSize, 5);
  EXPECT_EQ(m->size, 2); // size follows currentSize from 0
  EXPECT_EQ(m->elementCount, 1);
  EXPECT_EQ(m->findElement(3, 5, false), cell);
}

TEST(KundertMatrixBuild, GroundGivesTheSinkWithoutCreating) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  // An index of 0 on either side yields the address of the shared sink, so a caller can stamp into
  // ground without a special case. The other index, 4, is not translated, as currentSize shows.
  Real80* sink = m->findElement(0, 4, true);
  EXPECT_EQ(sink, &m->sink.value);
  EXPECT_EQ(m->findElement(4, 0, true), sink);
  EXPECT_EQ(m->findElement(0, 0, false), sink);
  EXPECT_EQ(m->elementCount, 0);
  EXPECT_EQ(m->currentSize, 0);
}

TEST(KundertMatrixBuild, GrowsExternalArraysByHalf) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  ASSERT_NE(m->findElement(7, 7, true), nullptr);
  EXPECT_EQ(m->allocatedExtSize, 9); // max(7, 1.5 * 6)
  // Slots added by growth must also start at -1, or an unseen number would look translated.
  EXPECT_EQ(m->rowOfExt[8], -1);
  EXPECT_EQ(m->colOfExt[9], -1);
  ASSERT_NE(m->findElement(40, 1, true), nullptr);
  // Half as much again would be only 13 (1.5 * 9), so the requested number 40 sets the new size.
  EXPECT_EQ(m->allocatedExtSize, 40);
  EXPECT_EQ(m->extSize, 40);
}

TEST(KundertMatrixBuild, GrowsInternalArraysAndKeepsCells) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  std::vector<Real80*> cells;
  for (int i = 1; i <= 20; ++i) {
    // Callers keep these addresses, so growing past the 6 initial slots may replace the index
    // arrays but must not move an element.
    cells.push_back(m->findElement(i, i, true));
    *cells.back() = i;
  }
  EXPECT_EQ(m->size, 20);
  EXPECT_GE(m->allocatedSize, 20);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(m->findElement(i, i, false), cells[i - 1]);
    EXPECT_EQ(*cells[i - 1], i);
    EXPECT_EQ(m->extOfRow[i], i);
  }
}

TEST(KundertMatrixBuild, LookupWithoutCreationStillTranslates) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  ASSERT_NE(m->findElement(1, 1, true), nullptr);
  EXPECT_EQ(m->findElement(1, 2, false), nullptr);
  EXPECT_EQ(m->elementCount, 1);
  EXPECT_EQ(m->rowOfExt[2], 2); // translated although nothing was created
  EXPECT_TRUE(m->isRowInUse(2));
  EXPECT_FALSE(m->isRowInUse(3));
  // 100 lies beyond the 6 external slots, so the query has to check the range before it reads the
  // map.
  EXPECT_FALSE(m->isRowInUse(100));
}

TEST(KundertMatrixBuild, ElementAfterOrderingIsLinkedInOrderAndForcesOrdering) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  for (int i = 1; i <= 3; ++i)
    *m->findElement(i, i, true) = 2;
  *m->findElement(1, 3, true) = 1;
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  EXPECT_EQ(m->needsOrdering, 0);
  // Ordering can permute rows and columns, so the internal position of (3, 1) is read from the
  // maps afterwards.
  const int r = m->rowOfExt[3], c = m->colOfExt[1];
  ASSERT_NE(m->findElement(3, 1, true), nullptr);
  EXPECT_EQ(m->needsOrdering, 1);
  // The new element is in both lists, both still sorted.
  for (int i = 1; i <= 3; ++i) {
    // Internal indices start at 1, so 0 lets the first element pass. The strict comparison also
    // rules out two elements at one position.
    int last = 0;
    for (auto* e = m->firstInRow[i]; e; e = e->nextInRow) {
      EXPECT_GT(e->col, last);
      EXPECT_EQ(e->row, i);
      last = e->col;
    }
    last = 0;
    for (auto* e = m->firstInCol[i]; e; e = e->nextInCol) {
      EXPECT_GT(e->row, last);
      EXPECT_EQ(e->col, i);
      last = e->row;
    }
  }
  // Sorted lists alone would not prove that the new element was linked, so its row is searched for
  // the column.
  bool inRow = false;
  for (auto* e = m->firstInRow[r]; e; e = e->nextInRow)
    inRow |= e->col == c;
  EXPECT_TRUE(inRow);
}

TEST(KundertMatrixBuild, ClearZeroesValuesAndKeepsStructure) {
  auto m = makeMatrix<KundertComplexMatrix>(0, true);
  Real80* a = m->findElement(1, 1, true);
  Real80* b = m->findElement(1, 2, true);
  Real80* d = m->findElement(2, 2, true);
  // In the complex build a cell holds the real part at [0] and the imaginary part at [1].
  a[0] = 3;
  a[1] = 4;
  b[0] = 1;
  b[1] = 2;
  d[0] = 5;
  m->sink.value = 9;
  m->sink.imag = 9;
  // Factoring first gives clear a factored state to reset as well as values to zero.
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  m->clear();
  EXPECT_EQ(m->findElement(1, 1, false), a);
  EXPECT_EQ(m->findElement(1, 2, false), b);
  for (Real80* cell : {a, b, d}) {
    EXPECT_EQ(cell[0], 0);
    EXPECT_EQ(cell[1], 0);
  }
  EXPECT_EQ(m->sink.value, 0);
  EXPECT_EQ(m->sink.imag, 0);
  EXPECT_EQ(m->factored, 0);
  EXPECT_EQ(m->elementCount, 3);
}

TEST(KundertMatrixBuild, ManyElementsComeFromRecordedBlocks) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  // 6 x 6 initial slots, then blocks of 32, and more than 33 records.
  for (int i = 1; i <= 40; ++i)
    for (int j = 1; j <= 40; ++j)
      *m->findElement(i, j, true) = (i == j) ? 100 : 1;
  EXPECT_EQ(m->elementCount, 1600);
  m->clear();
  // i never equals 41 - i, so each of these 40 cells held 1 before the clear.
  for (int i = 1; i <= 40; ++i)
    EXPECT_EQ(*m->findElement(i, 41 - i, false), 0);
}

} // namespace
