// Services around the circuit matrix: solution vector set-up, the adjoint AC
// solve on a small RC network against its closed form, and matrix events.
#include <gtest/gtest.h>

#include <complex>
#include <string>

#include "kernel/OptionBlock.h"
#include "kernel/SolutionVectors.h"
#include "kernel/solver/DummySolver.h"
#include "loadservices/AdjointSolve.h"
#include "loadservices/MatrixEventHandler.h"
#include "loadservices/SimEventLog.h"
#include "loadservices/tests/EngineTestCircuit.h"
#include "sparse/klu/KLUSolver.h"

namespace {

using Complex = std::complex<long double>;

// Gives the circuit a KLU solver of its own (the circuit deletes it).
void useKluSolver(Circuit* c, bool complex, int n) {
  delete c->solver;
  KluSolverOptions options;
  options.complex = complex;
  c->solver = newKLUSolver(options);
  c->solver->createMatrix(&c->matrix, 0, c);
  c->solver->setSizeAndReserve(c->matrix, n, n * n);
}

TEST(SolutionVectorsTest, VectorsCoverEveryEquationAndGround) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    EngineTestCircuit circuit;
    Circuit* c = circuit;
    c->precisionMode = mode;
    useKluSolver(c, false, 3);
    EXPECT_EQ(CKTsetupSolutionVectors(c, 0), 0);
    EXPECT_EQ(c->matrixFlags, 0x211u);
    ASSERT_NE(c->rhs, nullptr);
    ASSERT_NE(c->solution, nullptr);
    ASSERT_NE(c->rhsImag, nullptr);
    ASSERT_NE(c->solutionImag, nullptr);
    ASSERT_NE(c->peakMagnitude, nullptr);
    for (int i = 0; i <= 3; ++i) {
      EXPECT_EQ(c->rhs[i], 0);
      EXPECT_EQ(c->solution[i], 0);
      EXPECT_EQ(c->rhsImag[i], 0);
      EXPECT_EQ(c->solutionImag[i], 0);
    }
    EXPECT_EQ(c->rhsQuad != nullptr, mode == 2);
    EXPECT_EQ(c->solutionQuad != nullptr, mode == 2);
    if (mode == 2) {
      EXPECT_TRUE(c->rhsQuad[3] == 0);
    }
    // A second setup after the matrix grew gives vectors of the new size.
    c->solver->setSizeAndReserve(c->matrix, 6, 36);
    c->solutionImag[3] = 5;
    EXPECT_EQ(CKTsetupSolutionVectors(c, 0), 0);
    EXPECT_EQ(c->solutionImag[3], 0);
    c->rhs[6] = 1;
    c->solutionImag[6] = 1;
    c->peakMagnitude[6] = 1;
  }
}

TEST(SolutionVectorsTest, ConvergenceInfoVectorsOnlyWithOutputConvInfo) {
  EngineTestCircuit circuit;
  Circuit* c = circuit;
  useKluSolver(c, false, 2);
  CKTsetupSolutionVectors(c, 0);
  EXPECT_EQ(c->convTolerance, nullptr);
  circuit.options().outputConvInfo = 1;
  CKTsetupSolutionVectors(c, 0);
  ASSERT_NE(c->convTolerance, nullptr);
  ASSERT_NE(c->convError, nullptr);
  c->convError[2] = 1.0;
}

// Node 1 to ground through G1, node 1 to node 2 through G, node 2 to ground
// through C, and a transconductance gm from v1 into node 2, which makes the
// matrix unsymmetric so that the transposed solve differs from the plain one.
struct RcNetwork {
  long double g1 = 1e-3L, g = 2e-3L, gm = 5e-3L, omega = 2 * 3.14159265358979323846L * 1e5L, cap = 1e-8L;
  Complex y[2][2] = {{g1 + g, -g}, {-g + gm, Complex(g, omega * cap)}};

  // Solves Y^T z = r.
  void adjoint(const Complex r[2], Complex z[2]) const {
    const Complex det = y[0][0] * y[1][1] - y[0][1] * y[1][0];
    z[0] = (y[1][1] * r[0] - y[1][0] * r[1]) / det;
    z[1] = (-y[0][1] * r[0] + y[0][0] * r[1]) / det;
  }
};

TEST(AdjointSolveTest, TransferToTheOutputMatchesTheClosedForm) {
  struct Case {
    int pos, neg;
    Complex r1, r2;
  };
  const Case cases[] = {{2, 0, 0, 1}, {1, 2, 1, -1}, {2, 1, -1, 1}, {1, 1, -1, 0}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << "pos " << cs.pos << " neg " << cs.neg);
    EngineTestCircuit circuit;
    Circuit* c = circuit;
    const RcNetwork net;
    useKluSolver(c, true, 2);
    CKTsetupSolutionVectors(c, 0);
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 2; ++col) {
        Real80* cell = c->solver->getElement(c->matrix, r + 1, col + 1, false);
        cell[0] = net.y[r][col].real();
        cell[1] = net.y[r][col].imag();
      }
    int reordered = 0;
    ASSERT_EQ(c->solver->orderAndFactorComplex(c->matrix, 0, 0.001, &reordered), 0);
    c->rhs[0] = c->rhsImag[0] = 7; // stale values everywhere
    c->rhs[1] = c->rhsImag[2] = 3;
    CKTsolveAdjointAC(c, cs.pos, cs.neg);
    const Complex r[2] = {cs.r1, cs.r2};
    Complex z[2];
    net.adjoint(r, z);
    EXPECT_EQ(c->rhs[0], 0);
    EXPECT_EQ(c->rhsImag[0], 0);
    for (int k = 0; k < 2; ++k) {
      const long double scale = std::abs(z[k]) + 1e-3L;
      EXPECT_NEAR(double(c->rhs[k + 1]), double(z[k].real()), double(scale * 1e-15L)) << k;
      EXPECT_NEAR(double(c->rhsImag[k + 1]), double(z[k].imag()), double(scale * 1e-15L)) << k;
    }
  }
}

// Remembers the handler a circuit registers.
class HandlerRecordingSolver final : public DummySolver {
public:
  void setEventHandler(MatrixHandle, SparseEventHandler* h) override { handler = h; }
  SparseEventHandler* handler = nullptr;
};

TEST(MatrixEventHandlerTest, SolverTextsBecomeMatrixEventsWhileTheHandlerLives) {
  EngineTestCircuit circuit;
  Circuit* c = circuit;
  auto* solver = new HandlerRecordingSolver;
  delete c->solver;
  c->solver = solver;
  circuit.options().fullEventReport = 1;
  {
    MatrixEventHandler handler(c);
    ASSERT_EQ(solver->handler, &handler);
    solver->handler->notify("pivot tolerance raised");
  }
  EXPECT_EQ(solver->handler, nullptr);
  YList<YString> lines;
  CKTgetSimulatorEvents(c, lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(std::string(lines.first().view()), "Matrix event;none;none;0;0;0;0;pivot tolerance raised;");
}

} // namespace
