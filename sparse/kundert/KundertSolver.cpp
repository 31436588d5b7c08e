// The operations of the Kundert solvers, real and complex.
#include "sparse/kundert/KundertSolver.h"

#include <new>

#include "kernel/SimErrorCode.h"
#include "platform/support/MemoryException.h"

namespace {

// Casts the untyped handle of a solver call back to its matrix, prepares that matrix and forwards
// the work to it. The complex flag lives in the matrix and lasts between calls: the complex clear,
// factor and ordering calls set it, the real factor and ordering calls reset it through addGmin,
// and the solves leave it alone. A matrix is therefore factored in the wanted mode first and
// solved afterwards. The real factor calls also reword a singular status, so that the caller
// orders again instead of giving up.
template <class Entry>
KundertMatrix<Entry>* matrixOf(MatrixHandle m) {
  return static_cast<KundertMatrix<Entry>*>(m);
}

// Puts the matrix in real mode and adds gmin to every element on the internal
// diagonal; positions without a diagonal element get none.
template <class Entry>
void addGmin(KundertMatrix<Entry>* matrix, double gmin) {
  // Set before the early return, so a call with zero gmin still leaves complex mode.
  matrix->complex = 0;
  if (gmin == 0)
    return;
  const Real80 g = gmin;
  // Rows and columns count from 1, so slot 0 of diag is skipped. An entry can be null, for example
  // after stripFillins has unlinked a diagonal element that was a fill-in.
  for (int i = matrix->size; i >= 1; --i)
    if (matrix->diag[i])
      matrix->diag[i]->value += g;
}

} // namespace

template <class Entry>
void KundertSolverOf<Entry>::clearComplex(MatrixHandle m) {
  matrixOf<Entry>(m)->complex = 1;
  matrixOf<Entry>(m)->clear();
}

// The pivot tolerance is ignored because the existing pivot order is reused. Unlike the real
// factor, this returns a singular status untranslated.
template <class Entry>
int KundertSolverOf<Entry>::factorComplex(MatrixHandle m, double) {
  matrixOf<Entry>(m)->complex = 1;
  return matrixOf<Entry>(m)->factor(false);
}

// Reports a reordering unconditionally, before the outcome is known, so the returned status alone
// tells whether the factorization worked. The matrix takes the relative threshold before the
// absolute one, the reverse of this signature.
template <class Entry>
int KundertSolverOf<Entry>::orderAndFactorComplex(MatrixHandle m, double pivtol, double pivrel, int* reordered) {
  *reordered = 1;
  matrixOf<Entry>(m)->complex = 1;
  return matrixOf<Entry>(m)->orderAndFactor(pivrel, pivtol, true, false);
}

template <class Entry>
int KundertSolverOf<Entry>::solveComplex(MatrixHandle m, Real80* real, Real80* imag) {
  // Decided at compile time: the real build contains no complex solve, leaves both arrays
  // untouched and returns 0.
  if constexpr (Matrix::complexBuild) {
    // Right-hand side and solution share the same arrays, so the caller's input is overwritten by
    // the result.
    matrixOf<Entry>(m)->solve(real, real, imag, imag);
    return 1;
  } else {
    return 0;
  }
}

template <class Entry>
void KundertSolverOf<Entry>::solveTransposedComplex(MatrixHandle m, Real80* real, Real80* imag) {
  if constexpr (Matrix::complexBuild)
    matrixOf<Entry>(m)->solveTransposed(real, real, imag, imag);
}

template <class Entry>
void KundertSolverOf<Entry>::clear(MatrixHandle m, bool) {
  matrixOf<Entry>(m)->clear();
}

template <class Entry>
void KundertSolverOf<Entry>::destroyMatrix(MatrixHandle m) {
  Matrix::destroy(matrixOf<Entry>(m));
}

template <class Entry>
void KundertSolverOf<Entry>::getSingularRowCol(MatrixHandle m, int* row, int* column) {
  Matrix* matrix = matrixOf<Entry>(m);
  // The position is copied out just when the last error was a singular matrix. Otherwise both
  // outputs become 0, which is no valid position because numbering starts at 1.
  if (matrix->error == E_SINGULAR) {
    *row = matrix->singularRow;
    *column = matrix->singularCol;
  } else {
    *row = *column = 0;
  }
}

template <class Entry>
int KundertSolverOf<Entry>::factor(MatrixHandle m, double, double gmin, bool, bool) {
  addGmin(matrixOf<Entry>(m), gmin);
  const int status = matrixOf<Entry>(m)->factor(false);
  // A zero pivot in the old order may vanish under a new one, so singular becomes a request to
  // reorder. orderAndFactor passes singular through, since it has already chosen new pivots.
  return status == E_SINGULAR ? E_REORDERMATRIX : status;
}

template <class Entry>
int KundertSolverOf<Entry>::factorAlternate(MatrixHandle m, double, double gmin, bool) {
  addGmin(matrixOf<Entry>(m), gmin);
  const int status = matrixOf<Entry>(m)->factor(true);
  return status == E_SINGULAR ? E_REORDERMATRIX : status;
}

template <class Entry>
Real80* KundertSolverOf<Entry>::getElement(MatrixHandle m, int row, int column, bool) {
  // The true flag is what differs from hasElement, which passes false and treats a null result as
  // absence.
  return matrixOf<Entry>(m)->findElement(row, column, true);
}

template <class Entry>
bool KundertSolverOf<Entry>::hasElement(MatrixHandle m, int row, int column) {
  return matrixOf<Entry>(m)->findElement(row, column, false) != nullptr;
}

template <class Entry>
int KundertSolverOf<Entry>::getSize(MatrixHandle m) {
  // A null handle counts as an empty matrix here and in the three counters below.
  return m ? matrixOf<Entry>(m)->externalSize() : 0;
}

// The handle is stored whatever the status says, so callers check the returned status before using
// it.
template <class Entry>
int KundertSolverOf<Entry>::createMatrix(MatrixHandle* out, int initialSize, Circuit*) {
  int status = 0;
  *out = Matrix::create(initialSize, Matrix::complexBuild, &status);
  return status;
}

template <class Entry>
int KundertSolverOf<Entry>::preOrder(MatrixHandle m) {
  return matrixOf<Entry>(m)->mnaPreorder();
}

template <class Entry>
bool KundertSolverOf<Entry>::writeMatrix(MatrixHandle m, FILE* stream, int) {
  // The row argument is ignored and the whole matrix is dumped; false means that a write or an
  // allocation failed.
  return matrixOf<Entry>(m)->write(stream, "");
}

template <class Entry>
int KundertSolverOf<Entry>::orderAndFactor(MatrixHandle m, double pivtol, double pivrel, double gmin, bool, bool) {
  addGmin(matrixOf<Entry>(m), gmin);
  return matrixOf<Entry>(m)->orderAndFactor(pivrel, pivtol, true, false);
}

template <class Entry>
int KundertSolverOf<Entry>::solve(MatrixHandle m, Real80* rhs, Real80* solution, bool) {
  matrixOf<Entry>(m)->solve(rhs, solution);
  return 1;
}

template <class Entry>
void KundertSolverOf<Entry>::solveTransposed(MatrixHandle m, Real80* b, bool) {
  matrixOf<Entry>(m)->solveTruncated(b, b);
}

template <class Entry>
void KundertSolverOf<Entry>::multiplyComplex(MatrixHandle m, Real80* realIn, Real80* imagIn, Real80* realOut,
                                             Real80* imagOut) {
  // The matrix takes its outputs first, so the argument pairs are swapped here.
  if constexpr (Matrix::complexBuild)
    matrixOf<Entry>(m)->multiply(realOut, realIn, imagOut, imagIn);
}

template <class Entry>
void KundertSolverOf<Entry>::scale(MatrixHandle m, double factor) {
  matrixOf<Entry>(m)->scale(factor);
}

template <class Entry>
int KundertSolverOf<Entry>::getFillinCount(MatrixHandle m) {
  return m ? matrixOf<Entry>(m)->fillinCount : 0;
}

template <class Entry>
int KundertSolverOf<Entry>::getElementCount(MatrixHandle m) {
  // Fill-ins are included: stripFillins subtracts their number from this count and then zeroes the
  // fill-in count.
  return m ? matrixOf<Entry>(m)->elementCount : 0;
}

template <class Entry>
int KundertSolverOf<Entry>::getFlopCount(MatrixHandle m) {
  return m ? matrixOf<Entry>(m)->flopCount() : 0;
}

template <class Entry>
void KundertSolverOf<Entry>::stripFillins(MatrixHandle m) {
  matrixOf<Entry>(m)->stripFillins();
}

template <class Entry>
bool KundertSolverOf<Entry>::isRowInUse(MatrixHandle m, int row) {
  return matrixOf<Entry>(m)->isRowInUse(row);
}

template <class Entry>
void KundertSolverOf<Entry>::getQuadValues(MatrixHandle, Quad** array, int* count) {
  *array = nullptr;
  *count = 0;
}

template <class Entry>
void KundertSolverOf<Entry>::getValues(MatrixHandle, Real80** array, int* count) {
  *array = nullptr;
  *count = 0;
}

// The member bodies are in this source file, so a further entry type needs its own instantiation
// here to link.
template class KundertSolverOf<KundertRealEntry>;
template class KundertSolverOf<KundertComplexEntry>;

namespace {

// The circuit must never hold a null solver: a failed allocation throws.
template <class Solver>
SparseSolver* newSolverOrThrow(const char* where) {
  // Plain new would throw bad_alloc and never yield null; the nothrow form makes the test below
  // meaningful.
  SparseSolver* solver = new (std::nothrow) Solver();
  if (!solver)
    throw MemoryException(where);
  return solver;
}

} // namespace

SparseSolver* newKundertSolver() { return newSolverOrThrow<KundertSolver>("Detected in newKundertSolver"); }
SparseSolver* newKundertSolverZ() { return newSolverOrThrow<KundertSolver_Z>("Detected in newKundertSolverZ"); }
