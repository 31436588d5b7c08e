// The KLU solver object: creation, the element map and value cells, clearing,
// and the yes/no queries of the solver interface.
#include "sparse/klu/KLUSolver.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <new>

#include "platform/support/AlignedMemory.h"
#include "platform/support/MemoryException.h"
#include "sparse/klu/KluMatrix.h"

namespace {

// Manages the KLU solver object and the cells that callers write matrix values into. A matrix is
// created, then sized and reserved, and only then asked for elements; each element keeps its map
// index, which also locates its cell. Rows and columns count from 1 for callers and from 0 in the
// map, with 0 standing for ground, whose writes land in cells of the solver itself. Clearing
// resets those ground cells along with the matrix values.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 1;
constexpr int kOutOfMemory = 10; // E_NOMEM

KluMatrix& matrixOf(MatrixHandle m) {
  assert(m);
  return *static_cast<KluMatrix*>(m);
}

// All-zero bytes are +0 in both extended and binary128 cells; one block fill
// instead of a store per cell (the extended stores go through the x87 unit).
template <class Cell>
void zeroCells(YVector<Cell>& cells) {
  // Filling raw bytes is valid only for trivially copyable cells.
  static_assert(std::is_trivially_copyable_v<Cell>);
  if (!cells.empty())
    std::memset(static_cast<void*>(cells.data()), 0, cells.size() * sizeof(Cell));
}

} // namespace

KLUSolver* newKLUSolver(const KluSolverOptions& options) {
  // Plain new is bypassed here, so the class's own operator delete must release the block with the
  // matching aligned free.
  void* block = sp_MallocAlign(sizeof(KLUSolver), 16);
  if (!block)
    throw MemoryException("Detected in newKLUSolver");
  return new (block) KLUSolver(options);
}

KLUSolver::KLUSolver(const KluSolverOptions& options) : options_(options) {
  // The text "UF KLU Version 1.1" takes 19 bytes with its NUL, within the 24 of name_; longer
  // version numbers would be cut, not overrun.
  std::snprintf(name_, sizeof name_, "UF KLU Version %d.%d", kVersionMajor, kVersionMinor);
}

void KLUSolver::operator delete(void* block) { sp_FreeAlign(block); }

int KLUSolver::createMatrix(MatrixHandle* out, int, Circuit*) {
  // Unlike newKLUSolver, this reports a failed allocation by its return code and leaves the output
  // handle untouched.
  KluMatrix* matrix = new (std::nothrow) KluMatrix(options_);
  if (!matrix)
    return kOutOfMemory;
  *out = matrix;
  return 0;
}

void KLUSolver::destroyMatrix(MatrixHandle m) { delete static_cast<KluMatrix*>(m); }

void KLUSolver::setSizeAndReserve(MatrixHandle m, int n, int elementCount) {
  KluMatrix& matrix = matrixOf(m);
  matrix.size = n;
  matrix.elementMap.reserve(elementCount);
  // A complex matrix takes two cells per element, so 500 elements need 1000. Resizing may move the
  // cells, so this must come before any cell address is handed out.
  matrix.values.resize(static_cast<std::size_t>(elementCount) * (matrix.options.complex ? 2 : 1));
  if (matrix.options.complex)
    matrix.complexWork.resize(2 * static_cast<std::size_t>(n));
}

Real80* KLUSolver::getElement(MatrixHandle m, int row, int column, bool keepOutOfDc) {
  // The address is that of a two-cell array, so a complex caller can write the imaginary part of a
  // ground entry as well.
  if (row == 0 || column == 0)
    return sink_;
  KluMatrix& matrix = matrixOf(m);
  if (KluElementLoc* found = matrix.elementMap.find(row - 1, column - 1)) {
    // One request that wants the element in the DC matrix is enough: the mark is cleared and later
    // requests do not set it again.
    if (!keepOutOfDc)
      found->keepOutOfDc = false;
    return matrix.cellOf(matrix.elementMap.indexOf(*found));
  }
  // No cell can be given past the reservation (cells must never move) or
  // outside the matrix; the caller sees null and the refusal is counted.
  if (matrix.elementMap.count() >= matrix.reservedCount() || row < 0 || column < 0 || row > matrix.size ||
      column > matrix.size) {
    // With size 5, row 5 is accepted while 6 or -1 ends here. A full reservation refuses only new
    // elements, as existing ones were answered above.
    ++matrix.refusedElements;
    return nullptr;
  }
  const KluElementLoc& added = matrix.elementMap.insert(row - 1, column - 1, keepOutOfDc);
  // A new element changes the pattern, so an analysis made for the old one no longer applies.
  if (matrix.analysed)
    matrix.invalidate();
  return matrix.cellOf(matrix.elementMap.indexOf(added));
}

int KLUSolver::refusedElementCount(MatrixHandle m) { return matrixOf(m).refusedElements; }

Quad* KLUSolver::getQuadElement(MatrixHandle m, int row, int column) {
  if (row == 0 || column == 0)
    return &quadSink_;
  KluMatrix& matrix = matrixOf(m);
  const KluElementLoc* found = matrix.elementMap.find(row - 1, column - 1);
  if (!found)
    return nullptr;
  // Binary128 cells are sized on request, after the lookup, so asking for an absent element
  // returns null without touching them.
  matrix.sizeQuadValues();
  return matrix.quadValues.data() + matrix.elementMap.indexOf(*found);
}

// More than a query: finding the element also clears its keepOutOfDc mark. Ground positions count
// as present.
bool KLUSolver::hasElement(MatrixHandle m, int row, int column) {
  if (row == 0 || column == 0)
    return true;
  KluElementLoc* found = matrixOf(m).elementMap.find(row - 1, column - 1);
  if (!found)
    return false;
  found->keepOutOfDc = false;
  return true;
}

int KLUSolver::getSize(MatrixHandle m) { return matrixOf(m).size; }

bool KLUSolver::isRowInUse(MatrixHandle m, int row) { return row >= 0 && row < matrixOf(m).size; }

void KLUSolver::clear(MatrixHandle m, bool quad) {
  KluMatrix& matrix = matrixOf(m);
  sink_[0] = sink_[1] = 0;
  zeroCells(matrix.values);
  if (quad) {
    quadSink_ = 0;
    matrix.sizeQuadValues();
    zeroCells(matrix.quadValues);
  }
}

void KLUSolver::clearComplex(MatrixHandle m) {
  sink_[0] = sink_[1] = 0;
  zeroCells(matrixOf(m).values);
}

// The count is in cells, not elements, so for a complex matrix it is twice the reserved element
// count.
void KLUSolver::getValues(MatrixHandle m, Real80** array, int* count) {
  KluMatrix& matrix = matrixOf(m);
  *array = matrix.values.data();
  *count = static_cast<int>(matrix.values.size());
}

void KLUSolver::getQuadValues(MatrixHandle m, Quad** array, int* count) {
  KluMatrix& matrix = matrixOf(m);
  *array = matrix.quadValues.data();
  *count = static_cast<int>(matrix.quadValues.size());
}

void KLUSolver::setEventHandler(MatrixHandle m, SparseEventHandler* handler) { matrixOf(m).main.eventHandler = handler; }

int KLUSolver::preOrder(MatrixHandle) { return 0; }
bool KLUSolver::canReserve(MatrixHandle) { return true; }
bool KLUSolver::isKundertType(MatrixHandle) { return false; }
bool KLUSolver::reorderAfterFailure(MatrixHandle) { return true; }
// The handle is ignored here and in getName, which lets CKTchooseSolver ask both with null before
// a matrix exists.
bool KLUSolver::supportsQuad(MatrixHandle) { return true; }
const char* KLUSolver::getName(MatrixHandle) { return name_; }
void KLUSolver::stripFillins(MatrixHandle) {}
void KLUSolver::scale(MatrixHandle, double) {}
// Does nothing, so the output arrays keep what the caller had in them.
void KLUSolver::multiplyComplex(MatrixHandle, Real80*, Real80*, Real80*, Real80*) {}
