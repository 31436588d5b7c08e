// The default sparse solver: KLU-based, with stable value cells per element,
// an optional separate DC matrix, an MNA row preorder, a pivot-growth test and
// a stepwise pivot-tolerance raise; real (80-bit or binary128) and complex.
#pragma once

#include "kernel/solver/SparseSolver.h"
#include "sparse/klu/KluSolverOptions.h"

struct KluMatrix;

class KLUSolver final : public SparseSolver {
public:
  explicit KLUSolver(const KluSolverOptions& options);
  ~KLUSolver() override = default;
  // Created by newKLUSolver in 16-byte aligned memory, released to match.
  static void operator delete(void* block);

  void clearComplex(MatrixHandle m) override;
  int factorComplex(MatrixHandle m, double pivtol) override;
  int orderAndFactorComplex(MatrixHandle m, double pivtol, double pivrel, int* reordered) override;
  int solveComplex(MatrixHandle m, Real80* real, Real80* imag) override;
  void solveTransposedComplex(MatrixHandle m, Real80* real, Real80* imag) override;
  void clear(MatrixHandle m, bool quad) override;
  void destroyMatrix(MatrixHandle m) override;
  void getSingularRowCol(MatrixHandle m, int* row, int* column) override;
  int factor(MatrixHandle m, double pivtol, double gmin, bool dcMode, bool quad) override;
  int factorAlternate(MatrixHandle m, double pivtol, double gmin, bool dcMode) override;
  Real80* getElement(MatrixHandle m, int row, int column, bool keepOutOfDc) override;
  Quad* getQuadElement(MatrixHandle m, int row, int column) override;
  bool hasElement(MatrixHandle m, int row, int column) override;
  int getSize(MatrixHandle m) override;
  int createMatrix(MatrixHandle* out, int initialSize, Circuit* circuit) override;
  int preOrder(MatrixHandle m) override;
  bool writeMatrix(MatrixHandle m, FILE* stream, int row) override;
  int orderAndFactor(MatrixHandle m, double pivtol, double pivrel, double gmin, bool dcMode, bool quad) override;
  int solve(MatrixHandle m, Real80* rhs, Real80* solution, bool dcMode) override;
  void solveQuad(MatrixHandle m, Quad* rhs, Quad* solution, bool dcMode) override;
  void solveTransposed(MatrixHandle m, Real80* b, bool dcMode) override;
  void multiplyComplex(MatrixHandle m, Real80* realIn, Real80* imagIn, Real80* realOut, Real80* imagOut) override;
  void scale(MatrixHandle m, double factor) override;
  int getFillinCount(MatrixHandle m) override;
  int getElementCount(MatrixHandle m) override;
  int getFlopCount(MatrixHandle m) override;
  void stripFillins(MatrixHandle m) override;
  void setSizeAndReserve(MatrixHandle m, int n, int elementCount) override;
  bool isRowInUse(MatrixHandle m, int row) override;
  bool canReserve(MatrixHandle m) override;
  bool isKundertType(MatrixHandle m) override;
  bool reorderAfterFailure(MatrixHandle m) override;
  bool supportsQuad(MatrixHandle m) override;
  const char* getName(MatrixHandle m) override;
  void getQuadValues(MatrixHandle m, Quad** array, int* count) override;
  void getValues(MatrixHandle m, Real80** array, int* count) override;
  void getElementList(MatrixHandle m, YVector<ElementReadback>& list) override;
  void buildReadbacks(MatrixHandle m, YVector<ElementReadback>& list) override;
  void addReadbackRefs(MatrixHandle m, ReadbackRefHolder* first, ReadbackRefHolder* second) override;
  void setEventHandler(MatrixHandle m, SparseEventHandler* handler) override;

  // Element requests that getElement refused (null) because the reserved
  // element count was used up; nonzero means a device holds a null cell.
  static int refusedElementCount(MatrixHandle m);

private:
  alignas(16) Real80 sink_[2] = {0, 0}; // ground cell and its imaginary partner
  Quad quadSink_ = 0;
  KluSolverOptions options_;
  char name_[24];
};

// Creates a KLU solver in 16-byte aligned memory; throws MemoryException when
// the memory cannot be had (never returns null).
KLUSolver* newKLUSolver(const KluSolverOptions& options);
