// The KLU solver's element map and value cells: reservation, ground sinks,
// complex cell pairs, the DC matrix flags, invalidation and the MNA preorder.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "platform/support/MemoryException.h"
#include "sparse/klu/KluMnaPreorder.h"
#include "sparse/tests/KluSolverTestSupport.h"

namespace {

// The fixture creates the matrix but sets no size or reservation, so an ordinary position yields
// null and counts as a refusal. Index 0, as row or column, is ground: it needs no reservation.
TEST(KluSolverCells, NullBeforeReservationButGroundIsTheSink) {
  SolverWithMatrix s(realOptions());
  EXPECT_EQ(s.solver->getElement(s.matrix, 1, 1, false), nullptr);
  EXPECT_EQ(KLUSolver::refusedElementCount(s.matrix), 1);
  Real80* sink = s.solver->getElement(s.matrix, 0, 3, false);
  ASSERT_NE(sink, nullptr);
  // Ground positions share one sink cell: (0,3) and (2,0) give the same pointer. What is written
  // there belongs to no matrix element.
  EXPECT_EQ(s.solver->getElement(s.matrix, 2, 0, false), sink);
  EXPECT_NE(s.solver->getQuadElement(s.matrix, 0, 1), nullptr);
  EXPECT_TRUE(s.solver->hasElement(s.matrix, 0, 5));
}

TEST(KluSolverCells, ReservationLimitsElementsAndRefusalsAreCounted) {
  SolverWithMatrix s(realOptions());
  // Size 3 with room for 2 elements: (1,1) and (2,1) use up the room, so (3,3) fails although it
  // lies inside the matrix.
  s.solver->setSizeAndReserve(s.matrix, 3, 2);
  Real80* a = s.solver->getElement(s.matrix, 1, 1, false);
  Real80* b = s.solver->getElement(s.matrix, 2, 1, false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Asking again for an existing element must not take a second place from the reservation, as
  // devices that stamp the same position add into one cell.
  EXPECT_EQ(s.solver->getElement(s.matrix, 1, 1, false), a) << "the same element gives the same cell";
  EXPECT_EQ(KLUSolver::refusedElementCount(s.matrix), 0);
  EXPECT_EQ(s.solver->getElement(s.matrix, 3, 3, false), nullptr) << "the reservation is used up";
  // Row 4 is outside the size of 3 and the reservation is full as well. With (3,3) before it, this
  // makes the two refusals counted below.
  EXPECT_EQ(s.solver->getElement(s.matrix, 4, 1, false), nullptr);
  EXPECT_EQ(KLUSolver::refusedElementCount(s.matrix), 2);
  EXPECT_FALSE(s.solver->hasElement(s.matrix, 3, 3));
}

// The reservation of 4 stays unused, so only the indices can cause these refusals: row 3 exceeds
// the size of 2, and column -1 is not taken for ground.
TEST(KluSolverCells, RowsOutsideTheMatrixAreRefused) {
  SolverWithMatrix s(realOptions());
  s.solver->setSizeAndReserve(s.matrix, 2, 4);
  EXPECT_EQ(s.solver->getElement(s.matrix, 3, 1, false), nullptr);
  EXPECT_EQ(s.solver->getElement(s.matrix, 1, -1, false), nullptr);
  EXPECT_EQ(KLUSolver::refusedElementCount(s.matrix), 2);
}

TEST(KluSolverCells, ComplexElementsArePairsOfCells) {
  SolverWithMatrix s(complexOptions());
  s.solver->setSizeAndReserve(s.matrix, 2, 3);
  Real80* values = nullptr;
  int count = 0;
  // Fetched before any element exists: the count already covers the whole reservation, 3 elements
  // of two Real80 cells each, which makes 6.
  s.solver->getValues(s.matrix, &values, &count);
  EXPECT_EQ(count, 6);
  // Creates (1,1), (2,1) and (1,2) in turn and expects offsets 0, 2 and 4. Cells are therefore
  // handed out in creation order, not by position in the matrix.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(s.solver->getElement(s.matrix, 1 + k % 2, 1 + k / 2, false), values + 2 * k) << k;
}

TEST(KluSolverCells, ClearZeroesCellsAndSinks) {
  SolverWithMatrix s(realOptions());
  s.solver->setSizeAndReserve(s.matrix, 1, 1);
  Real80* cell = s.solver->getElement(s.matrix, 1, 1, false);
  Real80* sink = s.solver->getElement(s.matrix, 0, 1, false);
  Quad* quadSink = s.solver->getQuadElement(s.matrix, 1, 0);
  // The element (1,1) was created above through getElement, which is what gives this request a
  // binary128 cell to return.
  Quad* quadCell = s.solver->getQuadElement(s.matrix, 1, 1);
  *cell = 3;
  sink[0] = 4;
  // The 80-bit sink is two cells wide even in a real matrix, so a clear has to zero both halves or
  // old ground stamps would remain.
  sink[1] = 5;
  *quadSink = 6;
  *quadCell = 7;
  s.solver->clear(s.matrix, false);
  EXPECT_EQ(*cell, 0);
  EXPECT_EQ(sink[0], 0);
  EXPECT_EQ(sink[1], 0);
  EXPECT_EQ(*quadSink, 6) << "binary128 cells are cleared only with quad";
  s.solver->clear(s.matrix, true);
  EXPECT_EQ(*quadSink, 0);
  EXPECT_EQ(*quadCell, 0);
  Quad* quadValues = nullptr;
  int quadCount = 0;
  s.solver->getQuadValues(s.matrix, &quadValues, &quadCount);
  // One reserved element gives one binary128 cell, and the first element's cell is the start of
  // the array.
  EXPECT_EQ(quadCount, 1);
  EXPECT_EQ(quadValues, quadCell);
  EXPECT_EQ(s.solver->getQuadElement(s.matrix, 2, 1), nullptr) << "no binary128 cell without an element";
}

TEST(KluSolverCells, NamesAndAnswers) {
  SolverWithMatrix s(realOptions());
  // These answers are asked for with a null matrix, so they must depend on the solver alone and
  // never read the handle.
  EXPECT_STREQ(s.solver->getName(nullptr), "UF KLU Version 1.1");
  EXPECT_TRUE(s.solver->canReserve(nullptr));
  EXPECT_TRUE(s.solver->reorderAfterFailure(nullptr));
  EXPECT_TRUE(s.solver->supportsQuad(nullptr));
  EXPECT_FALSE(s.solver->isKundertType(nullptr));
  EXPECT_EQ(s.solver->preOrder(s.matrix), 0);
  s.solver->setSizeAndReserve(s.matrix, 3, 1);
  EXPECT_EQ(s.solver->getSize(s.matrix), 3);
  // No element has been created, so the answer follows from the size alone. With size 3, the
  // indices 0 and 2 are accepted and 3 is not.
  EXPECT_TRUE(s.solver->isRowInUse(s.matrix, 0));
  EXPECT_TRUE(s.solver->isRowInUse(s.matrix, 2));
  EXPECT_FALSE(s.solver->isRowInUse(s.matrix, 3));
}

TEST(KluSolverCells, FactoryReturnsAnAlignedSolver) {
  std::unique_ptr<KLUSolver, SolverDeleter> solver(newKLUSolver(realOptions()));
  ASSERT_NE(solver, nullptr);
  // A remainder of zero means that the low four bits of the address are clear.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(solver.get()) % 16, 0u);
}

// Two node rows and one branch: the diagonal-free branch column of an MNA
// voltage source between node 1 and ground, plus a conductance.
TEST(KluSolverDcMatrix, KeepOutOfDcElementsLeaveTheDcMatrix) {
  KluSolverOptions options;
  options.useDcMatrix = true;
  SolverWithMatrix s(options);
  s.solver->setSizeAndReserve(s.matrix, 2, 4);
  Real80* g11 = s.solver->getElement(s.matrix, 1, 1, false);
  Real80* g22 = s.solver->getElement(s.matrix, 2, 2, false);
  // The last argument, true here, asks for the element to be kept out of the DC matrix. Of the
  // two, only (1,2) stays out, because (2,1) is requested again without it.
  Real80* c12 = s.solver->getElement(s.matrix, 1, 2, true);
  Real80* c21 = s.solver->getElement(s.matrix, 2, 1, true);
  // Requested once without the flag: the element stays in the DC matrix.
  EXPECT_EQ(s.solver->getElement(s.matrix, 2, 1, false), c21);
  *g11 = 2;
  *g22 = 4;
  *c12 = 1;
  *c21 = 1;
  // The fifth argument chooses the matrix to factor. The DC matrix and the whole matrix have
  // factors of their own, so both calls are needed before the two solves below.
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, true, false), 0);
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
  // DC: [[2, 0], [1, 4]] x = (2, 9) gives x = (1, 2).
  std::vector<Real80> x = s.solve({2, 9}, true);
  // Exact comparison works because no step rounds: 2 / 2 = 1, then (9 - 1) / 4 = 2.
  EXPECT_EQ(x, (std::vector<Real80>{1, 2}));
  // Full: [[2, 1], [1, 4]] x = (4, 9) gives x = (1, 2).
  x = s.solve({4, 9}, false);
  // The cast rounds to double first. The nearest double to 1 is about 1.1e-16 away, so a tolerance
  // of 1e-18 accepts only a value that rounds to exactly 1.
  EXPECT_NEAR(static_cast<double>(x[0]), 1.0, 1e-18);
  EXPECT_NEAR(static_cast<double>(x[1]), 2.0, 1e-18);
}

TEST(KluSolverDcMatrix, HasElementPutsAnElementIntoTheDcMatrix) {
  KluSolverOptions options;
  options.useDcMatrix = true;
  SolverWithMatrix s(options);
  s.solver->setSizeAndReserve(s.matrix, 2, 3);
  *s.solver->getElement(s.matrix, 1, 1, false) = 1;
  *s.solver->getElement(s.matrix, 2, 2, false) = 1;
  *s.solver->getElement(s.matrix, 2, 1, true) = 1;
  // This query has a side effect: it cancels the flag given when (2,1) was created. Without it the
  // DC matrix would be the identity and the solution (1, 2). It has to come before the
  // factorization.
  EXPECT_TRUE(s.solver->hasElement(s.matrix, 2, 1));
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, true, false), 0);
  // With (2,1) in the DC matrix: x1 = 1, x2 = 2 - x1 = 1.
  EXPECT_EQ(s.solve({1, 2}, true), (std::vector<Real80>{1, 1}));
}

TEST(KluSolverAnalysis, NewElementAfterFactoringStartsAFreshAnalysis) {
  SolverWithMatrix s(realOptions());
  // Room for three elements, of which two are created before factoring. The third can then be
  // added later without a new reservation, which would hide what is tested.
  s.solver->setSizeAndReserve(s.matrix, 2, 3);
  *s.solver->getElement(s.matrix, 1, 1, false) = 2;
  *s.solver->getElement(s.matrix, 2, 2, false) = 4;
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
  // The count comes from the analysis, so it is 2 after factoring and falls to 0 once a new
  // element discards that analysis.
  EXPECT_EQ(s.solver->getElementCount(s.matrix), 2);
  *s.solver->getElement(s.matrix, 1, 2, false) = 4;
  EXPECT_EQ(s.solver->getElementCount(s.matrix), 0) << "no analysis after invalidation";
  EXPECT_EQ(s.solver->factor(s.matrix, 0, 0, false, false), 25) << "no factors after invalidation";
  // Only the analysis and factors were dropped. The values 2 and 4 written earlier are still in
  // their cells and are not loaded again: 2 + 4 = 6 and 4 / 4 = 1.
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
  // [[2, 4], [0, 4]] x = (6, 4): x = (1, 1).
  EXPECT_EQ(s.solve({6, 4}), (std::vector<Real80>{1, 1}));
}

TEST(KluMnaPreorder, BranchColumnsSwapWithAnUnmovedNodeRow) {
  struct Case {
    const char* name;
    std::map<std::pair<int32_t, int32_t>, Real80> entries;
    std::vector<int32_t> perm;
  };
  // Entries are keyed by 0-based row and column. Columns are taken from the last down: in the
  // second case column 3 swaps with 0, giving 3, 1, 2, 0, then column 2 swaps with 1, giving 3, 2,
  // 1, 0.
  const Case cases[] = {
      // Branch column 2 with rows 0 and 1; columns 0 and 1 hold row 2.
      {"swapsWithFirstRow",
       {{{0, 0}, 1}, {{1, 1}, 1}, {{0, 2}, 1}, {{1, 2}, -1}, {{2, 0}, 1}, {{2, 1}, -1}},
       {2, 1, 0}},
      // Two branches on node 0: the second (column 2) finds row 0 moved and takes row 1.
      {"secondBranchTakesTheOtherRow",
       {{{0, 0}, 1},
        {{1, 1}, 1},
        {{0, 3}, 1},
        {{1, 3}, 1},
        {{3, 0}, 1},
        {{3, 1}, 1},
        {{0, 2}, 1},
        {{1, 2}, 1},
        {{2, 0}, 1},
        {{2, 1}, 1}},
       {3, 2, 1, 0}},
      // A column with three entries is left alone.
      {"threeEntriesStay",
       {{{0, 0}, 1}, {{1, 1}, 1}, {{0, 2}, 1}, {{1, 2}, 1}, {{3, 2}, 1}, {{2, 0}, 1}, {{2, 1}, 1}, {{3, 3}, 1}},
       {0, 1, 2, 3}},
      // Without the symmetric stamp in row c the column is left alone.
      {"asymmetricStays", {{{0, 0}, 1}, {{1, 1}, 1}, {{0, 2}, 1}, {{1, 2}, 1}, {{2, 0}, 1}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    // The matrix size is taken from the expected permutation, so each case must list all its
    // columns, unmoved ones included.
    const CscMatrix m = cscFromMap(static_cast<int32_t>(c.perm.size()), c.entries);
    YVector<int32_t> starts, rows;
    for (int32_t v : m.Ap)
      starts.push_back(v);
    for (int32_t v : m.Ai)
      rows.push_back(v);
    const YVector<int32_t> perm = kluMnaPreorder(m.n, starts, rows);
    EXPECT_EQ(std::vector<int32_t>(perm.begin(), perm.end()), c.perm) << c.name;
  }
}

TEST(KluSolverAnalysis, EveryPreorderSettingSolvesAnMnaCircuit) {
  const CscMatrix m = mnaCircuit(12, 10, 17);
  std::vector<Real80> b(m.n);
  for (int32_t i = 0; i < m.n; ++i)
    b[i] = i % 5 - 2;
  for (int32_t preorder : {0, 1, 2}) {
    KluSolverOptions options;
    options.mnaPreorder = preorder;
    SolverWithMatrix s(options);
    // bind must precede load: it reserves the elements and records their cells, which load then
    // clears and adds into.
    s.bind(m);
    s.load(m);
    ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0) << preorder;
    // The settings may order the elimination differently and so round differently, which is why
    // the residual is bounded instead of comparing solutions with each other.
    EXPECT_LT(relativeResidual(m, s.solve(b), b), 1e-16) << preorder;
  }
}

// The analysis builds each column's rows in ascending order whatever order
// the devices created the elements in: gmin finds its pivot positions by
// searching those rows, and the orderings see the same pattern. Elements
// created in column order, in reverse and shuffled must give the same bits
// under every preorder setting, with and without gmin, through the whole and
// the DC matrix.
TEST(KluSolverAnalysis, CreationOrderOfElementsChangesNoBit) {
  struct Case {
    const char* name;
    CscMatrix m;
  } cases[] = {{"mna circuit", mnaCircuit(9, 7, 23)}, {"random", randomSparse(40, 4, 5)},
               {"grid", resistorGrid(7, 3)}};
  for (const Case& c : cases) {
    const CscMatrix& m = c.m;
    std::vector<Real80> b(m.n);
    for (int32_t i = 0; i < m.n; ++i)
      b[i] = i % 7 - 3;
    // Compressed columns store only the row of each position. The column is written out here so
    // that positions can be visited in an arbitrary order.
    std::vector<int32_t> columnOf(m.Ai.size());
    for (int32_t j = 0; j < m.n; ++j)
      for (int32_t p = m.Ap[j]; p < m.Ap[j + 1]; ++p)
        columnOf[p] = j;
    std::vector<int32_t> inOrder(m.Ai.size()), reversed, shuffled;
    std::iota(inOrder.begin(), inOrder.end(), 0);
    reversed.assign(inOrder.rbegin(), inOrder.rend());
    shuffled = inOrder;
    // A fixed seed keeps the shuffled order the same from run to run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (int32_t preorder : {0, 1, 2})
      for (bool useDcMatrix : {false, true})
        for (double gmin : {0.0, 1e-3}) {
          std::vector<std::vector<unsigned char>> bits;
          for (const std::vector<int32_t>* order : {&inOrder, &reversed, &shuffled}) {
            KluSolverOptions options;
            options.mnaPreorder = preorder;
            options.useDcMatrix = useDcMatrix;
            SolverWithMatrix s(options);
            s.solver->setSizeAndReserve(s.matrix, m.n, static_cast<int>(m.Ai.size()));
            // Cells are indexed by position in the matrix, not by creation step, so each value
            // reaches its own element whichever order created it.
            std::vector<Real80*> cells(m.Ai.size());
            for (int32_t p : *order)
              cells[p] = s.solver->getElement(s.matrix, m.Ai[p] + 1, columnOf[p] + 1, false);
            s.solver->clear(s.matrix, false);
            for (std::size_t p = 0; p < cells.size(); ++p)
              *cells[p] += m.Ax[p];
            // No element is kept out of DC, so with useDcMatrix the DC matrix holds the full
            // pattern and the same system is solved through the other path.
            ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, gmin, useDcMatrix, false), 0) << c.name;
            const std::vector<Real80> x = s.solve(b, useDcMatrix);
            // An 80-bit value has 10 meaningful bytes, and the rest of its storage is padding with
            // unspecified content. Copying only those 10 keeps padding out of the comparison,
            // while bytes still tell 0 from -0.
            std::vector<unsigned char> solved(x.size() * 10);
            for (std::size_t i = 0; i < x.size(); ++i)
              std::memcpy(solved.data() + 10 * i, &x[i], 10);
            bits.push_back(solved);
          }
          // The column-order run is the reference for both other orders.
          EXPECT_EQ(bits[0], bits[1]) << c.name << " reversed, preorder " << preorder << " gmin " << gmin;
          EXPECT_EQ(bits[0], bits[2]) << c.name << " shuffled, preorder " << preorder << " gmin " << gmin;
        }
  }
}

} // namespace
