// A solver for the Newton tests that passes every operation on to the
// circuit's own solver, except for scripted results: factorisations that
// answer a given code first, and solves that fail.
#pragma once

#include <deque>

#include "kernel/Circuit.h"
#include "kernel/solver/SparseSolver.h"

namespace engine_test {

// Stands in front of a circuit's solver so that a test can dictate the outcome of chosen
// factorisations and solves while the matrices stay with the inner solver. Construction swaps the
// object into circuit->solver and destruction puts the old pointer back, so it must go before the
// circuit does, and nested wrappers must go in reverse order. In between, the test fills the
// queues and counters; each scripted answer is used up once, after which calls reach the inner
// solver again.
class ScriptedSolver : public SparseSolver {
public:
  // Takes the circuit's solver's place until destroyed.
  explicit ScriptedSolver(Circuit* circuit) : circuit_(circuit), inner_(circuit->solver) { circuit->solver = this; }
  ~ScriptedSolver() override { circuit_->solver = inner_; }
  // A copy would not be the object the circuit points to, yet its destructor would still reset
  // circuit->solver.
  ScriptedSolver(const ScriptedSolver&) = delete;
  ScriptedSolver& operator=(const ScriptedSolver&) = delete;

  // One code is taken from the front per factor() call, and the matrix is not factored for it, so
  // a scripted success leaves the factors as they were. orderAndFactor() does not look here.
  std::deque<int> factorResults; // answered by the next refactorisations instead of factoring
  // Shared by factorComplex() and orderAndFactorComplex() in call order: whichever is called first
  // takes the front code.
  std::deque<int> complexFactorResults; // answered by the next complex factorisations instead of factoring
  int complexOrderCalls = 0;
  // Counts down by one per failure; a call failed by failSolveNumber does not use it up.
  int failSolves = 0;            // the next solves answer failure (0)
  // Compared with solveCalls, so solveCalls + 1 fails the next solve; -1 never matches because the
  // count starts at 1.
  int failSolveNumber = -1;      // the solve of this number (from 1) answers failure
  int solveCalls = 0;
  int orderAndFactorCalls = 0;
  // Can only turn the answer on: false leaves the inner solver's own reply in force.
  bool kundertType = false;      // says the solver is of the Kundert type, whose reorder adds elements

  int factor(MatrixHandle m, double pivtol, double gmin, bool dcMode, bool quad) override {
    if (!factorResults.empty()) {
      const int result = factorResults.front();
      factorResults.pop_front();
      return result;
    }
    return inner_->factor(m, pivtol, gmin, dcMode, quad);
  }
  int orderAndFactor(MatrixHandle m, double pivtol, double pivrel, double gmin, bool dcMode, bool quad) override {
    // Always forwarded, so a real ordering can follow a scripted failure of factor().
    ++orderAndFactorCalls;
    return inner_->orderAndFactor(m, pivtol, pivrel, gmin, dcMode, quad);
  }
  int solve(MatrixHandle m, Real80* rhs, Real80* solution, bool dcMode) override {
    // The count rises before the comparison and includes failed solves. With failSolveNumber 2 and
    // failSolves 1, call 1 fails by countdown, call 2 by number, and call 3 reaches the inner
    // solver. A failed call leaves rhs and solution untouched.
    if (++solveCalls == failSolveNumber)
      return 0;
    if (failSolves > 0) {
      --failSolves;
      return 0;
    }
    return inner_->solve(m, rhs, solution, dcMode);
  }
  void clearComplex(MatrixHandle m) override { inner_->clearComplex(m); }
  int factorComplex(MatrixHandle m, double pivtol) override {
    return scriptedComplex() ? takeComplex() : inner_->factorComplex(m, pivtol);
  }
  int orderAndFactorComplex(MatrixHandle m, double pivtol, double pivrel, int* reordered) override {
    ++complexOrderCalls;
    // A scripted answer does not write *reordered, so the caller's earlier value stays there.
    return scriptedComplex() ? takeComplex() : inner_->orderAndFactorComplex(m, pivtol, pivrel, reordered);
  }
  bool scriptedComplex() const { return !complexFactorResults.empty(); }
  // Call only when scriptedComplex() is true: front() on an empty deque is undefined.
  int takeComplex() {
    const int result = complexFactorResults.front();
    complexFactorResults.pop_front();
    return result;
  }
  // Complex solves are neither counted in solveCalls nor failed by the solve script.
  int solveComplex(MatrixHandle m, Real80* real, Real80* imag) override { return inner_->solveComplex(m, real, imag); }
  void solveTransposedComplex(MatrixHandle m, Real80* real, Real80* imag) override { inner_->solveTransposedComplex(m, real, imag); }
  void clear(MatrixHandle m, bool quad) override { inner_->clear(m, quad); }
  void destroyMatrix(MatrixHandle m) override { inner_->destroyMatrix(m); }
  void getSingularRowCol(MatrixHandle m, int* row, int* column) override { inner_->getSingularRowCol(m, row, column); }
  int factorAlternate(MatrixHandle m, double pivtol, double gmin, bool dcMode) override { return inner_->factorAlternate(m, pivtol, gmin, dcMode); }
  Real80* getElement(MatrixHandle m, int row, int column, bool keepOutOfDc) override { return inner_->getElement(m, row, column, keepOutOfDc); }
  Quad* getQuadElement(MatrixHandle m, int row, int column) override { return inner_->getQuadElement(m, row, column); }
  bool hasElement(MatrixHandle m, int row, int column) override { return inner_->hasElement(m, row, column); }
  int getSize(MatrixHandle m) override { return inner_->getSize(m); }
  // The handle comes from the inner solver, so a matrix made through the wrapper does not depend
  // on the wrapper's lifetime.
  int createMatrix(MatrixHandle* out, int initialSize, Circuit* circuit) override { return inner_->createMatrix(out, initialSize, circuit); }
  int preOrder(MatrixHandle m) override { return inner_->preOrder(m); }
  bool writeMatrix(MatrixHandle m, FILE* stream, int row) override { return inner_->writeMatrix(m, stream, row); }
  // Bypasses the solve script too: failSolves and failSolveNumber have no effect on binary128
  // solves.
  void solveQuad(MatrixHandle m, Quad* rhs, Quad* solution, bool dcMode) override { inner_->solveQuad(m, rhs, solution, dcMode); }
  void solveTransposed(MatrixHandle m, Real80* b, bool dcMode) override { inner_->solveTransposed(m, b, dcMode); }
  void multiplyComplex(MatrixHandle m, Real80* realIn, Real80* imagIn, Real80* realOut, Real80* imagOut) override { inner_->multiplyComplex(m, realIn, imagIn, realOut, imagOut); }
  void scale(MatrixHandle m, double factor) override { inner_->scale(m, factor); }
  int getFillinCount(MatrixHandle m) override { return inner_->getFillinCount(m); }
  int getElementCount(MatrixHandle m) override { return inner_->getElementCount(m); }
  int getFlopCount(MatrixHandle m) override { return inner_->getFlopCount(m); }
  void stripFillins(MatrixHandle m) override { inner_->stripFillins(m); }
  void setSizeAndReserve(MatrixHandle m, int n, int elementCount) override { inner_->setSizeAndReserve(m, n, elementCount); }
  bool isRowInUse(MatrixHandle m, int row) override { return inner_->isRowInUse(m, row); }
  bool canReserve(MatrixHandle m) override { return inner_->canReserve(m); }
  bool isKundertType(MatrixHandle m) override { return kundertType || inner_->isKundertType(m); }
  bool reorderAfterFailure(MatrixHandle m) override { return inner_->reorderAfterFailure(m); }
  bool supportsQuad(MatrixHandle m) override { return inner_->supportsQuad(m); }
  const char* getName(MatrixHandle m) override { return inner_->getName(m); }
  void getQuadValues(MatrixHandle m, Quad** array, int* count) override { inner_->getQuadValues(m, array, count); }
  void getValues(MatrixHandle m, Real80** array, int* count) override { inner_->getValues(m, array, count); }
  void getElementList(MatrixHandle m, YVector<ElementReadback>& list) override { inner_->getElementList(m, list); }
  void buildReadbacks(MatrixHandle m, YVector<ElementReadback>& list) override { inner_->buildReadbacks(m, list); }
  void addReadbackRefs(MatrixHandle m, ReadbackRefHolder* first, ReadbackRefHolder* second) override { inner_->addReadbackRefs(m, first, second); }
  void setEventHandler(MatrixHandle m, SparseEventHandler* handler) override { inner_->setEventHandler(m, handler); }

private:
  Circuit* circuit_;
  // Not owned. It is read from circuit->solver in the initialiser list, before the constructor
  // body overwrites that pointer, and must stay alive as long as the wrapper forwards to it.
  SparseSolver* inner_;
};

} // namespace engine_test
