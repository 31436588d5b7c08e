// The real and complex solvers on the Kundert matrix behind the SparseSolver
// interface: thin adapters that map each operation to the matrix, set its
// complex mode, add gmin to the diagonal and translate statuses.
#pragma once

#include "kernel/solver/SparseSolver.h"
#include "sparse/kundert/KundertMatrix.h"

// Lets callers work on a matrix they hold as an opaque handle, through virtual calls that differ
// between real and complex entries just in the template argument. The class adds no data members,
// so what must last between calls sits in the matrix. A typical run creates the matrix, fills it
// through getElement, orders and factors it, solves and finally destroys it. The bodies given
// inline are fixed answers for quad precision, reservation and readbacks, which this solver does
// not offer.
template <class Entry>
class KundertSolverOf final : public SparseSolver {
public:
  using Matrix = KundertMatrix<Entry>;

  void clearComplex(MatrixHandle m) override;
  int factorComplex(MatrixHandle m, double pivtol) override;
  int orderAndFactorComplex(MatrixHandle m, double pivtol, double pivrel, int* reordered) override;
  // Returns 1 after solving in place, or 0 when the entry type has no imaginary part.
  int solveComplex(MatrixHandle m, Real80* real, Real80* imag) override;
  void solveTransposedComplex(MatrixHandle m, Real80* real, Real80* imag) override;
  void clear(MatrixHandle m, bool quad) override;
  void destroyMatrix(MatrixHandle m) override;
  void getSingularRowCol(MatrixHandle m, int* row, int* column) override;
  int factor(MatrixHandle m, double pivtol, double gmin, bool dcMode, bool quad) override;
  int factorAlternate(MatrixHandle m, double pivtol, double gmin, bool dcMode) override;
  Real80* getElement(MatrixHandle m, int row, int column, bool keepOutOfDc) override;
  // Null agrees with supportsQuad, which callers should ask before using the pointer.
  Quad* getQuadElement(MatrixHandle, int, int) override { return nullptr; }
  bool hasElement(MatrixHandle m, int row, int column) override;
  int getSize(MatrixHandle m) override;
  int createMatrix(MatrixHandle* out, int initialSize, Circuit* circuit) override;
  int preOrder(MatrixHandle m) override;
  bool writeMatrix(MatrixHandle m, FILE* stream, int row) override;
  int orderAndFactor(MatrixHandle m, double pivtol, double pivrel, double gmin, bool dcMode, bool quad) override;
  int solve(MatrixHandle m, Real80* rhs, Real80* solution, bool dcMode) override;
  // Leaves both vectors as they were and has no status to say so.
  void solveQuad(MatrixHandle, Quad*, Quad*, bool) override {}
  void solveTransposed(MatrixHandle m, Real80* b, bool dcMode) override;
  void multiplyComplex(MatrixHandle m, Real80* realIn, Real80* imagIn, Real80* realOut, Real80* imagOut) override;
  void scale(MatrixHandle m, double factor) override;
  int getFillinCount(MatrixHandle m) override;
  int getElementCount(MatrixHandle m) override;
  int getFlopCount(MatrixHandle m) override;
  void stripFillins(MatrixHandle m) override;
  // Does nothing, in line with canReserve returning false.
  void setSizeAndReserve(MatrixHandle, int, int) override {}
  bool isRowInUse(MatrixHandle m, int row) override;
  bool canReserve(MatrixHandle) override { return false; }
  bool isKundertType(MatrixHandle) override { return true; }
  // False tells the caller that no second ordering strategy is on offer after a failure.
  bool reorderAfterFailure(MatrixHandle) override { return false; }
  bool supportsQuad(MatrixHandle) override { return false; }
  const char* getName(MatrixHandle) override { return "Sparse 1.3"; }
  void getQuadValues(MatrixHandle, Quad** array, int* count) override;
  void getValues(MatrixHandle, Real80** array, int* count) override;
  // The list is left as passed in, not emptied, so earlier contents survive the call.
  void getElementList(MatrixHandle, YVector<ElementReadback>&) override {}
  void buildReadbacks(MatrixHandle, YVector<ElementReadback>&) override {}
  void addReadbackRefs(MatrixHandle, ReadbackRefHolder*, ReadbackRefHolder*) override {}
  void setEventHandler(MatrixHandle, SparseEventHandler*) override {}
};

using KundertSolver = KundertSolverOf<KundertRealEntry>;
using KundertSolver_Z = KundertSolverOf<KundertComplexEntry>;

// Factories; they throw MemoryException when the solver cannot be allocated
// (never return null).
SparseSolver* newKundertSolver();
// The object comes from new and no copy of the pointer is kept here, so the caller takes it over.
SparseSolver* newKundertSolverZ();
