// The abstract interface behind which every sparse linear solver sits. A
// circuit holds one solver and one matrix handle; every operation but the
// destructor takes the handle first. Rows and columns are 1..n, 0 is ground;
// vectors have n + 1 cells with cell 0 for ground.
#pragma once

#include <cstdio>

#include "kernel/Precision.h"
#include "platform/support/YVector.h"

class Circuit;

// Opaque per-matrix state owned by the circuit.
using MatrixHandle = void*;

// One matrix-diagnostic entry; row and column count from 0.
struct ElementReadback {
  int row;
  int column;
  double value;
};

// Receives texts about a matrix (pivot-tolerance changes and the like).
class SparseEventHandler {
public:
  virtual ~SparseEventHandler() = default;
  virtual void notify(const char* text) = 0;
};

// Readback holders of addReadbackRefs: two singly linked lists of nodes that
// begin with a counter.
struct ReadbackRefNode {
  int counter;
  ReadbackRefNode* next;
};
struct ReadbackRefHolder {
  ReadbackRefNode* first;
  ReadbackRefNode* second;
};

class SparseSolver {
public:
  virtual ~SparseSolver() = default;

  virtual void clearComplex(MatrixHandle m) = 0;
  virtual int factorComplex(MatrixHandle m, double pivtol) = 0;
  virtual int orderAndFactorComplex(MatrixHandle m, double pivtol, double pivrel, int* reordered) = 0;
  virtual int solveComplex(MatrixHandle m, Real80* real, Real80* imag) = 0;
  virtual void solveTransposedComplex(MatrixHandle m, Real80* real, Real80* imag) = 0;
  virtual void clear(MatrixHandle m, bool quad) = 0;
  virtual void destroyMatrix(MatrixHandle m) = 0;
  virtual void getSingularRowCol(MatrixHandle m, int* row, int* column) = 0;
  virtual int factor(MatrixHandle m, double pivtol, double gmin, bool dcMode, bool quad) = 0;
  virtual int factorAlternate(MatrixHandle m, double pivtol, double gmin, bool dcMode) = 0;
  virtual Real80* getElement(MatrixHandle m, int row, int column, bool keepOutOfDc) = 0;
  virtual Quad* getQuadElement(MatrixHandle m, int row, int column) = 0;
  virtual bool hasElement(MatrixHandle m, int row, int column) = 0;
  virtual int getSize(MatrixHandle m) = 0;
  virtual int createMatrix(MatrixHandle* out, int initialSize, Circuit* circuit) = 0;
  virtual int preOrder(MatrixHandle m) = 0;
  // Returns false when the stream refused a write.
  virtual bool writeMatrix(MatrixHandle m, FILE* stream, int row) = 0;
  virtual int orderAndFactor(MatrixHandle m, double pivtol, double pivrel, double gmin, bool dcMode, bool quad) = 0;
  virtual int solve(MatrixHandle m, Real80* rhs, Real80* solution, bool dcMode) = 0;
  virtual void solveQuad(MatrixHandle m, Quad* rhs, Quad* solution, bool dcMode) = 0;
  virtual void solveTransposed(MatrixHandle m, Real80* b, bool dcMode) = 0;
  virtual void multiplyComplex(MatrixHandle m, Real80* realIn, Real80* imagIn, Real80* realOut, Real80* imagOut) = 0;
  virtual void scale(MatrixHandle m, double factor) = 0;
  virtual int getFillinCount(MatrixHandle m) = 0;
  virtual int getElementCount(MatrixHandle m) = 0;
  virtual int getFlopCount(MatrixHandle m) = 0;
  virtual void stripFillins(MatrixHandle m) = 0;
  virtual void setSizeAndReserve(MatrixHandle m, int n, int elementCount) = 0;
  virtual bool isRowInUse(MatrixHandle m, int row) = 0;
  virtual bool canReserve(MatrixHandle m) = 0;
  virtual bool isKundertType(MatrixHandle m) = 0;
  virtual bool reorderAfterFailure(MatrixHandle m) = 0;
  virtual bool supportsQuad(MatrixHandle m) = 0;
  virtual const char* getName(MatrixHandle m) = 0;
  virtual void getQuadValues(MatrixHandle m, Quad** array, int* count) = 0;
  virtual void getValues(MatrixHandle m, Real80** array, int* count) = 0;
  virtual void getElementList(MatrixHandle m, YVector<ElementReadback>& list) = 0;
  virtual void buildReadbacks(MatrixHandle m, YVector<ElementReadback>& list) = 0;
  virtual void addReadbackRefs(MatrixHandle m, ReadbackRefHolder* first, ReadbackRefHolder* second) = 0;
  virtual void setEventHandler(MatrixHandle m, SparseEventHandler* handler) = 0;
};

// Adds 1 to the counter of every node of the holders' lists (shared by the
// solvers that implement the readback references).
void addReadbackRefCounts(ReadbackRefHolder* first, ReadbackRefHolder* second);
