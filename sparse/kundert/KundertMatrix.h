// The linked sparse matrix of the Kundert solvers: every element sits in one
// column list and one row list, external equation numbers are translated to
// internal ones that pivoting permutes, and storage comes in recorded blocks.
#pragma once

#include <cstdio>
#include <type_traits>

#include "kernel/Precision.h"

// Element value of the real build: one 80-bit value.
struct KundertRealEntry {
  Real80 value;
};

// Element value of the complex build: real part, then the imaginary part in
// the next 16-byte cell.
struct KundertComplexEntry {
  Real80 value;
  Real80 imag;
};

template <class Entry>
struct KundertElement : Entry {
  KundertElement* nextInCol; // further down the column (larger internal row)
  int row;                   // internal row; 0 marks a stripped fill-in
  int col;                   // internal column, valid once rows are linked
  KundertElement* nextInRow; // further right in the row, valid once rows are linked
};

// One entry of the allocation list; count is the number of elements in the
// block (0 for anything that is not an element block).
struct KundertAllocRecord {
  void* block;
  KundertAllocRecord* previous;
  int count;
};

template <class Entry>
struct KundertFillinBlock {
  KundertElement<Entry>* block;
  int count;
  KundertFillinBlock* next;
};

template <class Entry>
class KundertMatrix {
public:
  using Element = KundertElement<Entry>;
  using FillinBlock = KundertFillinBlock<Entry>;
  static constexpr bool complexBuild = std::is_same_v<Entry, KundertComplexEntry>;

  static constexpr int minimumSize = 6;
  static constexpr int elementsPerBlock = 32;
  static constexpr int recordsPerBlock = 33;
  static constexpr int countLimit = 32766;
  static constexpr int productCeiling = 2147483646;
  static constexpr double defaultRelThreshold = 0.001;
  // Largest size whose arrays and initial element block can be counted in an int.
  static constexpr int maximumSize = 2147483647 / minimumSize - 2;

  // Creation and destruction. create reports 0, E_NOMEM or E_BADMATRIX in
  // *status and returns null on failure.
  static KundertMatrix* create(int size, bool complex, int* status);
  static void destroy(KundertMatrix* matrix);

  // The value cell of element (row, column) in external numbering, created
  // when missing and `create` is set; the sink for row or column 0; null when
  // absent (create off) or out of memory.
  Real80* findElement(int row, int column, bool create);
  void linkRows();
  void clear();
  bool isRowInUse(int index) const;
  int externalSize() const { return extSize; }

  // Ordering and factorization; statuses are SimErrorCode values.
  int orderAndFactor(Real80 relative, Real80 absolute, bool diagonalPivoting, bool truncated);
  int factor(bool truncated);

  // Solves with the factors; vectors are indexed by external number. The
  // imaginary vectors are used in complex mode only.
  void solve(Real80* rhs, Real80* solution, Real80* rhsImag = nullptr, Real80* solutionImag = nullptr);
  void solveTruncated(Real80* rhs, Real80* solution);
  void solveTransposed(Real80* rhs, Real80* solution, Real80* rhsImag, Real80* solutionImag)
    requires std::is_same_v<Entry, KundertComplexEntry>;
  void multiply(Real80* out, Real80* in, Real80* outImag, Real80* inImag)
    requires std::is_same_v<Entry, KundertComplexEntry>;

  void scale(double factor);
  void stripFillins();
  int mnaPreorder();
  // Writes the matrix in external numbering; false when the stream refused a write.
  bool write(FILE* stream, const char* label);
  int flopCount() const;

  // Markowitz product of a row and a column count, formed in floating point
  // and saturated at productCeiling when a count is large.
  static int markowitzProduct(int rowCount, int colCount);
  static Real80 magnitude(const Entry& e) {
    if constexpr (complexBuild)
      return prec::fabs(e.value) + prec::fabs(e.imag);
    else
      return prec::fabs(e.value);
  }

  // The record. Internal arrays are indexed 1..size, external ones
  // 0..allocatedExtSize.
  Real80 absThreshold;
  int allocatedSize;
  int allocatedExtSize;
  int complex;
  int currentSize;
  Element** diag;
  int* complexDirect;
  int* realDirect;
  int elementCount;
  int error;
  int extSize;
  int* colOfExt;
  int* rowOfExt;
  int factored;
  int fillinCount;
  Element** firstInCol;
  Element** firstInRow;
  Entry* work;
  Entry** workCells; // the work vector's second use: cells of one column by row
  int workAllocated;
  int* extOfCol;
  int* extOfRow;
  int* markowitzRow;
  int* markowitzCol;
  int* markowitzProd;
  int needsOrdering;
  int partitioned;
  int wasComplex;
  Real80 relThreshold;
  int rowsLinked;
  int singularCol;
  int singularRow;
  int singletons;
  int size;
  Element sink;
  KundertAllocRecord* allocTop;
  int allocRecordsLeft;
  Element* nextElement;
  int elementsLeft;
  Element* nextFillin;
  int fillinsLeft;
  FillinBlock* firstFillinBlock;
  FillinBlock* lastFillinBlock;

  // Inner operations of building and ordering.
  bool recordAllocation(void* block, int count);
  Element* newElement();
  Element* newFillin();
  Element* findInColumn(Element** link, int row, int col, bool create);
  Element* insertElement(Element** link, int row, int col, bool fillin);
  bool allocateWorkVectors();
  Element* singletonPivot(int step);
  Element* quickDiagonalPivot(int step);
  Element* carefulDiagonalPivot(int step);
  Element* wholeMatrixPivot(int step);
  void swapRows(int a, int b);
  void swapColumns(int a, int b);
  void movePivot(Element* pivot, int step);
  void updateCounts(int step);
  void eliminate(int step, bool truncated);
  int singularAt(int step);

private:
  bool translate(int external);
  bool growExternal(int needed);
  bool growInternal(int needed);
  void freeWorkVectors();
  Real80 largestOtherInColumn(const Element* candidate, int step) const;
  bool acceptable(const Element* candidate, int step) const;
  void countFrom(int step);
  void recountProducts(int step);
  void createFillinCounts(int row, int col);
  int reorderFrom(int step, bool diagonalPivoting, bool truncated);
  void choosePartition();
  template <class Ops>
  void eliminateWith(int step);
  template <class Ops>
  int factorWith();
  template <class Ops>
  void solveWith(Real80* rhs, Real80* solution, Real80* rhsImag, Real80* solutionImag);
  bool writeReal(FILE* stream);
  bool writeComplex(FILE* stream);
};

static_assert(std::is_trivially_destructible_v<KundertMatrix<KundertRealEntry>>);
static_assert(std::is_trivially_destructible_v<KundertMatrix<KundertComplexEntry>>);

using KundertRealMatrix = KundertMatrix<KundertRealEntry>;
using KundertComplexMatrix = KundertMatrix<KundertComplexEntry>;
