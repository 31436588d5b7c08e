// The Kundert solver classes behind the solver interface: status mapping,
// gmin, the ground sink, complex mode switching and the fixed answers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "sparse/kundert/KundertSolver.h"
#include "sparse/tests/KundertTestSystems.h"

namespace {

using namespace kundert_test;

// A solver with its matrix, destroyed in the interface's order.
struct SolverWithMatrix {
  // The destructor body runs before the members are destroyed, so the solver is still alive when
  // it is asked to destroy the matrix.
  std::unique_ptr<SparseSolver> solver;
  MatrixHandle matrix = nullptr;

  // Size 0 is enough, because the matrix grows as elements are requested. The check is an EXPECT
  // since gtest's ASSERT macros can't be used in a constructor.
  explicit SolverWithMatrix(bool complex) : solver(complex ? newKundertSolverZ() : newKundertSolver()) {
    EXPECT_EQ(solver->createMatrix(&matrix, 0, nullptr), 0);
  }
  ~SolverWithMatrix() { solver->destroyMatrix(matrix); }

  // Adds the stamps to whatever the cells hold, so repeated positions accumulate and a second load
  // needs a clear first. Pass withImag only for the complex solver, whose cells have an imaginary
  // part at index 1.
  void load(const System& s, bool withImag) {
    for (const Stamp& st : s.stamps) {
      Real80* cell = solver->getElement(matrix, st.row, st.col, false);
      ASSERT_NE(cell, nullptr);
      cell[0] += st.value;
      if (withImag)
        cell[1] += st.imag;
    }
  }
};

// The middle value decides whether the order 1, 2, 3 works. Eliminating row 1 leaves middle - 1/4
// as the second pivot: 3.75 for 4, but 0 for 0.25. Even then the determinant is -4, so another
// order can still solve the system.
System tridiagonal(double middle) {
  System s;
  s.n = 3;
  s.stamps = {{1, 1, 4, 0}, {1, 2, 1, 0}, {2, 1, 1, 0}, {2, 2, middle, 0}, {2, 3, 1, 0}, {3, 2, 1, 0}, {3, 3, 4, 0}};
  s.rhs = {0, 1, 2, 3};
  s.rhsImag = {0, 0, 0, 0};
  return s;
}

// These answers don't depend on a matrix, so a null handle is passed throughout.
TEST(KundertSolver, FixedAnswers) {
  for (bool complex : {false, true}) {
    std::unique_ptr<SparseSolver> s(complex ? newKundertSolverZ() : newKundertSolver());
    EXPECT_STREQ(s->getName(nullptr), "Sparse 1.3");
    EXPECT_FALSE(s->supportsQuad(nullptr));
    EXPECT_FALSE(s->canReserve(nullptr));
    EXPECT_FALSE(s->reorderAfterFailure(nullptr));
    EXPECT_TRUE(s->isKundertType(nullptr));
    EXPECT_EQ(s->getQuadElement(nullptr, 1, 1), nullptr);
    EXPECT_EQ(s->getFillinCount(nullptr), 0);
    EXPECT_EQ(s->getElementCount(nullptr), 0);
    // The pointers and counts start with nonzero markers that are never dereferenced, so the null
    // and 0 checked below must have been written by the calls.
    Real80* values = reinterpret_cast<Real80*>(0x10);
    Quad* quadValues = reinterpret_cast<Quad*>(0x10);
    int count = 5, quadCount = 5;
    s->getValues(nullptr, &values, &count);
    s->getQuadValues(nullptr, &quadValues, &quadCount);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(quadValues, nullptr);
    EXPECT_EQ(quadCount, 0);
  }
}

TEST(KundertSolver, CreateMatrixStatuses) {
  for (bool complex : {false, true}) {
    std::unique_ptr<SparseSolver> s(complex ? newKundertSolverZ() : newKundertSolver());
    // Starts as a non-null marker to show that a failed creation resets the handle to null and
    // doesn't just leave it alone.
    MatrixHandle m = reinterpret_cast<MatrixHandle>(0x10);
    EXPECT_EQ(s->createMatrix(&m, -1, nullptr), E_BADMATRIX);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(s->createMatrix(&m, 4, nullptr), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(static_cast<KundertComplexMatrix*>(m)->complex, complex);
    EXPECT_EQ(s->getSize(m), 4);
    s->destroyMatrix(m);
  }
}

// Row or column 0 stands for ground. Requests for it all return one shared cell, so callers can
// add to it like any other, and it counts neither as an element nor towards the size.
TEST(KundertSolver, GroundGivesOneSinkThatClearZeroes) {
  SolverWithMatrix sm(true);
  Real80* sink = sm.solver->getElement(sm.matrix, 0, 3, false);
  // Asking for indices up to 5 against ground must not grow the matrix: the size is still 0
  // afterwards.
  for (int k = 0; k <= 5; ++k) {
    EXPECT_EQ(sm.solver->getElement(sm.matrix, 0, k, false), sink);
    EXPECT_EQ(sm.solver->getElement(sm.matrix, k, 0, false), sink);
    EXPECT_TRUE(sm.solver->hasElement(sm.matrix, k, 0));
  }
  EXPECT_EQ(sm.solver->getElementCount(sm.matrix), 0);
  EXPECT_EQ(sm.solver->getSize(sm.matrix), 0);
  sink[0] = 5;
  sink[1] = 6;
  sm.solver->clear(sm.matrix, false);
  EXPECT_EQ(sink[0], 0);
  EXPECT_EQ(sink[1], 0);
}

// Creates the single element (2, 3) and then only queries. The size becomes 3, the largest index
// used, although index 1 never appeared.
TEST(KundertSolver, ElementCellsAreStableAndHasElementDoesNotCreate) {
  SolverWithMatrix sm(false);
  Real80* cell = sm.solver->getElement(sm.matrix, 2, 3, false);
  EXPECT_EQ(sm.solver->getElement(sm.matrix, 2, 3, true), cell);
  EXPECT_TRUE(sm.solver->hasElement(sm.matrix, 2, 3));
  // The mirrored position is absent, and the count of 1 checked next shows that asking for it
  // didn't create it.
  EXPECT_FALSE(sm.solver->hasElement(sm.matrix, 3, 2));
  EXPECT_EQ(sm.solver->getElementCount(sm.matrix), 1);
  EXPECT_EQ(sm.solver->getSize(sm.matrix), 3);
  // Row 3 holds no element; the index counts as used because column 3 does. Index 1 lies within
  // the size but was never requested, and 1000 lies beyond it: both give false.
  EXPECT_TRUE(sm.solver->isRowInUse(sm.matrix, 3));
  EXPECT_FALSE(sm.solver->isRowInUse(sm.matrix, 1));
  EXPECT_FALSE(sm.solver->isRowInUse(sm.matrix, 1000));
}

// Callers write the imaginary part through cell + 1, so value and imag must stay adjacent in the
// element. Moving either field would break that.
TEST(KundertSolver, ComplexCellHasItsImaginaryPartNext) {
  SolverWithMatrix sm(true);
  Real80* cell = sm.solver->getElement(sm.matrix, 1, 1, false);
  auto* matrix = static_cast<KundertComplexMatrix*>(sm.matrix);
  EXPECT_EQ(cell, &matrix->diag[1]->value);
  EXPECT_EQ(cell + 1, &matrix->diag[1]->imag);
  cell[0] = 1;
  cell[1] = 2;
  sm.solver->clearComplex(sm.matrix);
  EXPECT_EQ(cell[0], 0);
  EXPECT_EQ(cell[1], 0);
  EXPECT_EQ(matrix->complex, 1);
}

// Walks through the recovery that a caller performs: order once, refactor with new values, and
// order again when the old pivot sequence no longer works.
TEST(KundertSolver, ZeroPivotInTheOrderIsReorderThenSingularPlace) {
  for (bool complex : {false, true}) {
    SolverWithMatrix sm(complex);
    sm.load(tridiagonal(4), false);
    ASSERT_EQ(sm.solver->orderAndFactor(sm.matrix, 1e-13, 1e-3, 0, true, false), 0);
    // Both start at -1, so the zeros show that a successful factorization reports place 0, 0.
    int row = -1, col = -1;
    sm.solver->getSingularRowCol(sm.matrix, &row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);

    // Step 2's pivot becomes 0.25 - 1 / 4 = 0 in the existing order.
    sm.solver->clear(sm.matrix, false);
    sm.load(tridiagonal(0.25), false);
    EXPECT_EQ(sm.solver->factor(sm.matrix, 1e-13, 0, true, false), E_REORDERMATRIX) << complex;
    sm.solver->getSingularRowCol(sm.matrix, &row, &col);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 2);

    // The failed attempt worked on the stored values, so they must be assembled again before the
    // new ordering.
    sm.solver->clear(sm.matrix, false);
    sm.load(tridiagonal(0.25), false);
    EXPECT_EQ(sm.solver->orderAndFactor(sm.matrix, 1e-13, 1e-3, 0, true, false), 0);
    std::vector<Real80> x = {0, 1, 2, 3};
    sm.solver->solve(sm.matrix, x.data(), x.data(), true);
    const auto ref = denseReferenceSolve(tridiagonal(0.25));
    for (int i = 1; i <= 3; ++i)
      EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), 1e-15);
  }
}

// The filled rows 1, 2 and columns 1, 3 form [[2, 1], [1, 3]] with determinant 5, so two pivots
// exist and the failure can only be at row 3, column 2. The same defect gives different statuses:
// the real factor calls ask for a reordering, while factorComplex reports a singular matrix.
TEST(KundertSolver, SingularMatrixStatusesPerOperation) {
  // External row 3 and column 2 are empty.
  System s;
  s.n = 3;
  s.stamps = {{1, 1, 2, 0}, {1, 3, 1, 0}, {2, 1, 1, 0}, {2, 3, 3, 0}};
  struct Case {
    const char* operation;
    int status;
  } cases[] = {{"orderAndFactor", E_SINGULAR}, {"factor", E_REORDERMATRIX}, {"factorAlternate", E_REORDERMATRIX},
               {"orderAndFactorComplex", E_SINGULAR}, {"factorComplex", E_SINGULAR}};
  for (const Case& c : cases) {
    // A new matrix for each operation, so that none starts from an order or values left by the one
    // before.
    SolverWithMatrix sm(true);
    sm.load(s, false);
    // Converted to std::string so that == compares the text and not the addresses of two literals.
    const std::string op = c.operation;
    int status = -1, reordered = 0;
    if (op == "orderAndFactor")
      status = sm.solver->orderAndFactor(sm.matrix, 0, 1e-3, 0, true, false);
    else if (op == "factor")
      status = sm.solver->factor(sm.matrix, 0, 0, true, false);
    else if (op == "factorAlternate")
      status = sm.solver->factorAlternate(sm.matrix, 0, 0, true);
    else if (op == "orderAndFactorComplex")
      status = sm.solver->orderAndFactorComplex(sm.matrix, 0, 1e-3, &reordered);
    else
      status = sm.solver->factorComplex(sm.matrix, 0);
    EXPECT_EQ(status, c.status) << op;
    int row = 0, col = 0;
    sm.solver->getSingularRowCol(sm.matrix, &row, &col);
    EXPECT_EQ(row, 3) << op;
    EXPECT_EQ(col, 2) << op;
    // The flag is set even though the ordering ended in failure.
    if (op == "orderAndFactorComplex") {
      EXPECT_EQ(reordered, 1);
    }
  }
}

// Ordering a matrix of size 0 succeeds, but the factor calls after it reject the same matrix.
TEST(KundertSolver, EmptyMatrixOrdersThenFactorIsBadMatrix) {
  for (bool complex : {false, true}) {
    SolverWithMatrix sm(complex);
    EXPECT_EQ(sm.solver->orderAndFactor(sm.matrix, 0, 1e-3, 0, true, false), 0);
    EXPECT_EQ(sm.solver->factor(sm.matrix, 0, 0, true, false), E_BADMATRIX);
    EXPECT_EQ(sm.solver->factorComplex(sm.matrix, 0), E_BADMATRIX);
  }
}

// Only (1, 1) exists on the diagonal, so it alone receives the 0.5 and becomes 1.5. Creating (2,
// 2) for gmin would change the structure of the matrix.
TEST(KundertSolver, GminGoesOnExistingDiagonalsOnly) {
  SolverWithMatrix sm(false);
  // 2 x 2 with a missing (2, 2): [[1, 1], [1, .]]
  Real80* a = sm.solver->getElement(sm.matrix, 1, 1, false);
  *sm.solver->getElement(sm.matrix, 1, 2, false) = 1;
  *sm.solver->getElement(sm.matrix, 2, 1, false) = 1;
  *a = 1;
  // The count includes fill-ins, so staying at 3 also shows that the elimination added none.
  const int elements = sm.solver->getElementCount(sm.matrix);
  ASSERT_EQ(sm.solver->orderAndFactor(sm.matrix, 0, 1e-3, 0.5, true, false), 0);
  EXPECT_EQ(sm.solver->getElementCount(sm.matrix), elements); // no (2, 2) created
  // The factored system is [[1.5, 1], [1, 0]]: x = (b2, b1 - 1.5 b2).
  std::vector<Real80> x = {0, 2, 3};
  sm.solver->solve(sm.matrix, x.data(), x.data(), true);
  // The second equation gives x1 = 3 directly and the first then x2 = 2 - 1.5 * 3 = -2.5. Doubles
  // near 3 are about 4e-16 apart, so after the cast a bound of 1e-18 accepts only the exact value.
  EXPECT_NEAR(static_cast<double>(x[1]), 3.0, 1e-18);
  EXPECT_NEAR(static_cast<double>(x[2]), 2.0 - 4.5, 1e-18);
}

TEST(KundertSolver, GminZeroLeavesValuesAndModeIsReal) {
  SolverWithMatrix sm(true);
  sm.load(tridiagonal(4), false);
  // Puts the matrix in complex mode and empties it. Without the clear, the second load would
  // double the entries, making the corners 8 instead of 4.
  sm.solver->clearComplex(sm.matrix);
  sm.load(tridiagonal(4), false);
  auto* matrix = static_cast<KundertComplexMatrix*>(sm.matrix);
  ASSERT_EQ(matrix->complex, 1);
  // No ordering call came before, so factor has to find the pivot order itself. It also takes the
  // matrix back to real mode, as the next check shows.
  ASSERT_EQ(sm.solver->factor(sm.matrix, 0, 0, true, false), 0);
  EXPECT_EQ(matrix->complex, 0);
  std::vector<Real80> x = {0, 1, 2, 3};
  sm.solver->solve(sm.matrix, x.data(), x.data(), true);
  const auto ref = denseReferenceSolve(tridiagonal(4));
  for (int i = 1; i <= 3; ++i)
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), 1e-15);
}

// Follows a whole analysis on one matrix: a real solution, then complex values in the same
// structure, the adjoint solve and the product. Each stage depends on the state left by the one
// before, so the order of the blocks matters.
TEST(KundertSolver, RealOperatingPointThenComplexSweepOnOneMatrix) {
  const System dc = mnaLadder(12, 2, false);
  const System ac = mnaLadder(12, 2, true);
  SolverWithMatrix sm(true);
  sm.load(dc, false);
  // Comes after loading and before ordering. The two source branches, rows 13 and 14, have no
  // diagonal entry.
  ASSERT_EQ(sm.solver->preOrder(sm.matrix), 0);
  ASSERT_EQ(sm.solver->orderAndFactor(sm.matrix, 1e-13, 1e-3, 0, true, false), 0);
  std::vector<Real80> x(dc.n + 1);
  for (int i = 1; i <= dc.n; ++i)
    x[i] = dc.rhs[i];
  sm.solver->solve(sm.matrix, x.data(), x.data(), true);
  const auto refDc = denseReferenceSolve(dc);
  const double tolDc = 1e-13 * largestMagnitude(refDc);
  for (int i = 1; i <= dc.n; ++i)
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(refDc[i].re), tolDc);

  sm.solver->clearComplex(sm.matrix);
  sm.load(ac, true);
  // Tries the pivot order chosen for the real values first, which saves a new ordering if it still
  // suits the complex ones.
  int status = sm.solver->factorComplex(sm.matrix, 1e-13);
  if (status == E_SINGULAR) {
    int reordered = 0;
    // The failed factorization has altered the cells, so the values are assembled again before
    // ordering.
    sm.solver->clearComplex(sm.matrix);
    sm.load(ac, true);
    status = sm.solver->orderAndFactorComplex(sm.matrix, 1e-13, 1e-3, &reordered);
  }
  ASSERT_EQ(status, 0);
  std::vector<Real80> re(ac.n + 1), im(ac.n + 1);
  for (int i = 1; i <= ac.n; ++i) {
    re[i] = ac.rhs[i];
    im[i] = ac.rhsImag[i];
  }
  // The solve below overwrites re and im with the solution; the adjoint solve needs the original
  // right-hand side.
  std::vector<Real80> tre = re, tim = im;
  // The complex solver answers nonzero here, whereas the real one returns 0 for the same call.
  EXPECT_NE(sm.solver->solveComplex(sm.matrix, re.data(), im.data()), 0);
  const auto refAc = denseReferenceSolve(ac);
  const double tolAc = 1e-13 * largestMagnitude(refAc);
  for (int i = 1; i <= ac.n; ++i) {
    EXPECT_NEAR(static_cast<double>(re[i]), static_cast<double>(refAc[i].re), tolAc);
    EXPECT_NEAR(static_cast<double>(im[i]), static_cast<double>(refAc[i].im), tolAc);
  }
  // The adjoint system of the noise and transfer-function analyses.
  sm.solver->solveTransposedComplex(sm.matrix, tre.data(), tim.data());
  const auto refT = denseReferenceSolve(ac, true);
  const double tolT = 1e-13 * largestMagnitude(refT);
  for (int i = 1; i <= ac.n; ++i) {
    EXPECT_NEAR(static_cast<double>(tre[i]), static_cast<double>(refT[i].re), tolT);
    EXPECT_NEAR(static_cast<double>(tim[i]), static_cast<double>(refT[i].im), tolT);
  }
  // The product of the assembled matrix needs an unfactored matrix.
  sm.solver->clearComplex(sm.matrix);
  sm.load(ac, true);
  std::vector<Real80> outRe(ac.n + 1), outIm(ac.n + 1);
  // With an input of 1 + 0i everywhere, each output is the sum of its row. In row 1 the coupling
  // to node 2 cancels, leaving 0.001 for the path to ground plus 1 for the branch: 1.001, with an
  // imaginary part of 1e-4.
  std::vector<Real80> inRe(ac.n + 1, 1.0), inIm(ac.n + 1, 0.0);
  // Both inputs come before both outputs, unlike the matrix's own multiply, which takes real
  // output and input first and then the imaginary pair.
  sm.solver->multiplyComplex(sm.matrix, inRe.data(), inIm.data(), outRe.data(), outIm.data());
  std::vector<double> rowSumRe(ac.n + 1), rowSumIm(ac.n + 1);
  for (const Stamp& st : ac.stamps) {
    rowSumRe[st.row] += st.value;
    rowSumIm[st.row] += st.imag;
  }
  for (int i = 1; i <= ac.n; ++i) {
    EXPECT_NEAR(static_cast<double>(outRe[i]), rowSumRe[i], 1e-15);
    EXPECT_NEAR(static_cast<double>(outIm[i]), rowSumIm[i], 1e-15);
  }
}

// The real solver accepts the three complex vector calls but leaves the arrays alone. A caller can
// tell that no solve happened only from the 0 that solveComplex returns.
TEST(KundertSolver, RealSolverIgnoresComplexVectorOperations) {
  SolverWithMatrix sm(false);
  sm.load(tridiagonal(4), false);
  ASSERT_EQ(sm.solver->orderAndFactor(sm.matrix, 0, 1e-3, 0, true, false), 0);
  std::vector<Real80> re = {0, 1, 2, 3}, im = {0, 4, 5, 6};
  EXPECT_EQ(sm.solver->solveComplex(sm.matrix, re.data(), im.data()), 0);
  sm.solver->solveTransposedComplex(sm.matrix, re.data(), im.data());
  sm.solver->multiplyComplex(sm.matrix, re.data(), im.data(), re.data(), im.data());
  EXPECT_EQ(re, (std::vector<Real80>{0, 1, 2, 3}));
  EXPECT_EQ(im, (std::vector<Real80>{0, 4, 5, 6}));
}

TEST(KundertSolver, AlternateFactorAndSolveUseTruncatedArithmetic) {
  const System s = randomSystem(20, 3, 3, false);
  SolverWithMatrix sm(false);
  sm.load(s, false);
  ASSERT_EQ(sm.solver->orderAndFactor(sm.matrix, 0, 1e-3, 0, true, false), 0);
  // The ordering run left factors in the cells. Clearing and loading restores the values while the
  // pivot order is kept for the alternate factorization.
  sm.solver->clear(sm.matrix, false);
  sm.load(s, false);
  ASSERT_EQ(sm.solver->factorAlternate(sm.matrix, 0, 0, true), 0);
  std::vector<Real80> x(21);
  for (int i = 1; i <= 20; ++i)
    x[i] = s.rhs[i];
  sm.solver->solveTransposed(sm.matrix, x.data(), true); // not transposed: the truncated solve
  const auto ref = denseReferenceSolve(s);
  for (int i = 1; i <= 20; ++i)
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), 1e-14); // 56-bit arithmetic
}

TEST(KundertSolver, StripFillinsAndCounts) {
  const System s = randomSystem(30, 4, 21, false);
  SolverWithMatrix sm(false);
  sm.load(s, false);
  // Read from the solver and not from the number of stamps, because random stamps may repeat a
  // position and then share one element.
  const int built = sm.solver->getElementCount(sm.matrix);
  EXPECT_EQ(sm.solver->getFlopCount(sm.matrix), 0);
  ASSERT_EQ(sm.solver->orderAndFactor(sm.matrix, 0, 1e-3, 0, true, false), 0);
  const int fillins = sm.solver->getFillinCount(sm.matrix);
  EXPECT_GT(fillins, 0);
  EXPECT_EQ(sm.solver->getElementCount(sm.matrix), built + fillins);
  // 30 is the cost of the pivot reciprocals alone; elements above the diagonal must add to it.
  EXPECT_GT(sm.solver->getFlopCount(sm.matrix), 30);
  sm.solver->stripFillins(sm.matrix);
  EXPECT_EQ(sm.solver->getFillinCount(sm.matrix), 0);
  EXPECT_EQ(sm.solver->getElementCount(sm.matrix), built);
  // Stripping invalidates the order, and without one the count is 0, just as before the first
  // ordering.
  EXPECT_EQ(sm.solver->getFlopCount(sm.matrix), 0); // needs ordering again
}

TEST(KundertSolver, WriteMatrixReportsARefusedStream) {
  SolverWithMatrix sm(false);
  *sm.solver->getElement(sm.matrix, 1, 1, false) = 2;
  // Opening for reading succeeds, so the stream is valid and it is the writing that fails. That
  // failure has to come back as false.
  FILE* readOnly = std::fopen("/dev/null", "r");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_FALSE(sm.solver->writeMatrix(sm.matrix, readOnly, 0));
  std::fclose(readOnly);
  FILE* sink = std::fopen("/dev/null", "w");
  EXPECT_TRUE(sm.solver->writeMatrix(sm.matrix, sink, 5));
  std::fclose(sink);
}

TEST(KundertSolver, ScaleScalesTheMatrix) {
  SolverWithMatrix sm(true);
  Real80* cell = sm.solver->getElement(sm.matrix, 1, 1, false);
  cell[0] = 2;
  cell[1] = 3;
  sm.solver->scale(sm.matrix, 0.5);
  // The factor applies to both parts of the cell. Halving 2 and 3 is exact in binary, so plain
  // equality is enough.
  EXPECT_EQ(cell[0], 1);
  EXPECT_EQ(cell[1], 1.5);
}

} // namespace
