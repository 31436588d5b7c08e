// The KLU solver and the Kundert solvers driven the same way through the
// solver interface, on the same real and complex systems: their solutions
// agree with each other and with a dense binary128 reference.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sparse/klu/KLUSolver.h"
#include "sparse/kundert/KundertSolver.h"
#include "sparse/tests/KundertTestSystems.h"

namespace {

using namespace kundert_test;

// Both solvers work in 80-bit arithmetic (unit roundoff 5.4e-20); on these
// well-conditioned systems every component agrees to within 1e-16 of the
// largest one, which only extended precision meets on both sides.
constexpr double kRelativeTolerance = 1e-16;

struct SolverDeleter {
  void operator()(SparseSolver* s) const { delete s; }
};

// One solver with its matrix, loaded as the devices and the engine would.
struct Driven {
  std::unique_ptr<SparseSolver, SolverDeleter> solver;
  MatrixHandle matrix = nullptr;
  // Entry 0 is unused. The vectors start as the right-hand side, and the tests solve in place, so
  // they hold the solution only after a solve call.
  std::vector<Real80> real, imag; // solution, entries 1..n

  // Takes ownership of the solver and goes as far as the factored matrix; the solve is left to
  // each test, which picks the plain or the transposed one.
  Driven(SparseSolver* s, const System& sys, bool complex) : solver(s) {
    EXPECT_EQ(solver->createMatrix(&matrix, 0, nullptr), 0);
    if (solver->canReserve(matrix))
      solver->setSizeAndReserve(matrix, sys.n, static_cast<int>(sys.stamps.size()));
    // All element pointers are fetched before any value is written, then used after the clear,
    // just as a device keeps its pointers between loads.
    std::vector<Real80*> cells;
    for (const Stamp& st : sys.stamps)
      cells.push_back(solver->getElement(matrix, st.row, st.col, false));
    for (Real80* cell : cells)
      EXPECT_NE(cell, nullptr);
    // The clear comes after the elements exist and before the stamps are added, so that each sum
    // starts from zero.
    if (complex)
      solver->clearComplex(matrix);
    else
      solver->clear(matrix, false);
    // Values are added, not assigned, because several stamps may fall on the same position: stamps
    // of 2 and 3 there must give 5.
    for (std::size_t k = 0; k < cells.size(); ++k) {
      cells[k][0] += sys.stamps[k].value;
      if (complex)
        cells[k][1] += sys.stamps[k].imag;
    }
    EXPECT_EQ(solver->preOrder(matrix), 0);
    int reordered = 0;
    const int status = complex ? solver->orderAndFactorComplex(matrix, 1e-13, 1e-3, &reordered)
                               : solver->orderAndFactor(matrix, 1e-13, 1e-3, 0, false, false);
    EXPECT_EQ(status, 0) << solver->getName(matrix);
    real.assign(sys.rhs.begin(), sys.rhs.end());
    imag.assign(sys.rhsImag.begin(), sys.rhsImag.end());
  }
  // The destructor body runs before the solver member is deleted, so the solver still exists to
  // destroy its matrix.
  ~Driven() { solver->destroyMatrix(matrix); }
};

// KLU learns through its options whether it is complex, while the Kundert solver has a separate
// factory for each kind; the flag must match the one given to Driven.
SparseSolver* klu(bool complex) {
  KluSolverOptions options;
  options.complex = complex;
  return newKLUSolver(options);
}

SparseSolver* kundert(bool complex) { return complex ? newKundertSolverZ() : newKundertSolver(); }

// Checks a against b and a against the reference, so b is within twice the tolerance of the
// reference. The bound scales with the largest component: if that is 1000, every unknown may
// differ by 1e-13, however small it is itself.
void expectAgreement(const Driven& a, const Driven& b, const std::vector<ComplexQuad>& reference, bool complex) {
  const double scale = largestMagnitude(reference);
  for (std::size_t i = 1; i < reference.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "unknown " << i);
    // The subtraction is done in 80 bits and only the difference is narrowed. Narrowing the
    // operands first would round each by up to about 1.1e-16 of its size, as much as the tolerance
    // itself.
    EXPECT_NEAR(static_cast<double>(a.real[i] - b.real[i]), 0.0, kRelativeTolerance * scale);
    EXPECT_NEAR(static_cast<double>(a.real[i] - static_cast<Real80>(reference[i].re)), 0.0, kRelativeTolerance * scale);
    if (complex) {
      EXPECT_NEAR(static_cast<double>(a.imag[i] - b.imag[i]), 0.0, kRelativeTolerance * scale);
      EXPECT_NEAR(static_cast<double>(a.imag[i] - static_cast<Real80>(reference[i].im)), 0.0,
                  kRelativeTolerance * scale);
    }
  }
}

struct AgreementCase {
  const char* name;
  // A plain function pointer suffices because the lambdas in the table capture nothing. Each test
  // builds its own system, real or complex.
  System (*make)(bool complex);
};

const AgreementCase kCases[] = {
    {"random80", [](bool complex) { return randomSystem(80, 3, 11, complex); }},
    {"random150", [](bool complex) { return randomSystem(150, 2, 12, complex); }},
    {"mnaLadder40with4Sources", [](bool complex) { return mnaLadder(40, 4, complex); }},
};

class SolverAgreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(SolverAgreement, RealSystemsSolveAlike) {
  const System sys = GetParam().make(false);
  Driven a(klu(false), sys, false), b(kundert(false), sys, false);
  // The same array is passed as right-hand side and solution.
  a.solver->solve(a.matrix, a.real.data(), a.real.data(), false);
  b.solver->solve(b.matrix, b.real.data(), b.real.data(), false);
  expectAgreement(a, b, denseReferenceSolve(sys), false);
}

TEST_P(SolverAgreement, ComplexSystemsSolveAlike) {
  const System sys = GetParam().make(true);
  Driven a(klu(true), sys, true), b(kundert(true), sys, true);
  // The complex solve signals success with a nonzero value, the opposite of the ordering and
  // factoring calls, where 0 is success.
  EXPECT_NE(a.solver->solveComplex(a.matrix, a.real.data(), a.imag.data()), 0);
  EXPECT_NE(b.solver->solveComplex(b.matrix, b.real.data(), b.imag.data()), 0);
  expectAgreement(a, b, denseReferenceSolve(sys), true);
}

// The matrix is loaded and factored exactly as for the plain solve; only the solve call and the
// reference are transposed.
TEST_P(SolverAgreement, TransposedComplexSystemsSolveAlike) {
  const System sys = GetParam().make(true);
  Driven a(klu(true), sys, true), b(kundert(true), sys, true);
  a.solver->solveTransposedComplex(a.matrix, a.real.data(), a.imag.data());
  b.solver->solveTransposedComplex(b.matrix, b.real.data(), b.imag.data());
  expectAgreement(a, b, denseReferenceSolve(sys, true), true);
}

// The case name becomes the end of the test's name, so it may hold only letters, digits and
// underscores, and must be unique.
INSTANTIATE_TEST_SUITE_P(Systems, SolverAgreement, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
