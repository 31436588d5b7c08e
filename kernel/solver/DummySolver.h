// The placeholder solver a new circuit holds until its first setup: every
// operation does nothing; it answers "None" and supports binary128.
#pragma once

#include "kernel/solver/SparseSolver.h"

// Answers each operation with a constant and keeps no state, so calls may come in any order and on
// any handle. Output arguments, vectors and lists are left exactly as the caller passed them, so a
// caller must preset whatever it reads afterwards, as CKTrefreshSolverValueViews does with its
// pointers and counts. A 0 from a factor or solve call therefore does not mean that a solution was
// written.
class DummySolver : public SparseSolver {
public:
  void clearComplex(MatrixHandle) override {}
  int factorComplex(MatrixHandle, double) override { return 0; }
  int orderAndFactorComplex(MatrixHandle, double, double, int*) override { return 0; }
  int solveComplex(MatrixHandle, Real80*, Real80*) override { return 0; }
  void solveTransposedComplex(MatrixHandle, Real80*, Real80*) override {}
  void clear(MatrixHandle, bool) override {}
  void destroyMatrix(MatrixHandle) override {}
  // Row and column stay unwritten, so they hold no position unless the caller set one.
  void getSingularRowCol(MatrixHandle, int*, int*) override {}
  int factor(MatrixHandle, double, double, bool, bool) override { return 0; }
  int factorAlternate(MatrixHandle, double, double, bool) override { return 0; }
  // Null even for row or column 0: there is no sink cell here for ground elements.
  Real80* getElement(MatrixHandle, int, int, bool) override { return nullptr; }
  Quad* getQuadElement(MatrixHandle, int, int) override { return nullptr; }
  bool hasElement(MatrixHandle, int, int) override { return false; }
  int getSize(MatrixHandle) override { return 0; }
  // The handle behind the first argument is not written, although the result is 0 as for the other
  // operations.
  int createMatrix(MatrixHandle*, int, Circuit*) override { return 0; }
  int preOrder(MatrixHandle) override { return 0; }
  bool writeMatrix(MatrixHandle, FILE*, int) override { return true; }
  int orderAndFactor(MatrixHandle, double, double, double, bool, bool) override { return 0; }
  int solve(MatrixHandle, Real80*, Real80*, bool) override { return 0; }
  void solveQuad(MatrixHandle, Quad*, Quad*, bool) override {}
  void solveTransposed(MatrixHandle, Real80*, bool) override {}
  void multiplyComplex(MatrixHandle, Real80*, Real80*, Real80*, Real80*) override {}
  void scale(MatrixHandle, double) override {}
  int getFillinCount(MatrixHandle) override { return 0; }
  int getElementCount(MatrixHandle) override { return 0; }
  int getFlopCount(MatrixHandle) override { return 0; }
  void stripFillins(MatrixHandle) override {}
  void setSizeAndReserve(MatrixHandle, int, int) override {}
  bool isRowInUse(MatrixHandle, int) override { return false; }
  bool canReserve(MatrixHandle) override { return false; }
  bool isKundertType(MatrixHandle) override { return false; }
  bool reorderAfterFailure(MatrixHandle) override { return false; }
  // True although getQuadElement gives null and getQuadValues writes nothing: this answer does not
  // promise that binary128 cells exist.
  bool supportsQuad(MatrixHandle) override { return true; }
  const char* getName(MatrixHandle) override { return "None"; }
  void getQuadValues(MatrixHandle, Quad**, int*) override {}
  void getValues(MatrixHandle, Real80**, int*) override {}
  void getElementList(MatrixHandle, YVector<ElementReadback>&) override {}
  void buildReadbacks(MatrixHandle, YVector<ElementReadback>&) override {}
  void addReadbackRefs(MatrixHandle, ReadbackRefHolder*, ReadbackRefHolder*) override {}
  void setEventHandler(MatrixHandle, SparseEventHandler*) override {}
};
