// The KLU solver's matrix record: the element map from (row, column) to value
// cells, the extended and binary128 value storage, and the compressed-column
// patterns and factors of the whole matrix and of the optional DC matrix.
#pragma once

#include <cstdint>

#include "kernel/solver/SparseSolver.h"
#include "platform/support/YVector.h"
#include "sparse/klu/KluCore.h"
#include "sparse/klu/KluSolverOptions.h"

// An element of the map. Its creation number is its index in the map, and its
// cell is values[index] (real) or values[2 * index] (complex).
struct KluElementLoc {
  int32_t row;    // row number - 1
  int32_t column; // column number - 1
  bool keepOutOfDc;
};

// Pattern and factors of one matrix (the whole one, or the DC one).
struct KluFactorRecord {
  KluCommon* common = nullptr;
  KluSymbolic* symbolic = nullptr;
  KluNumeric* numeric = nullptr;
  KluNumericComplex* numericComplex = nullptr;
  YVector<int32_t> columnStarts;
  YVector<int32_t> rowIndices;
  YVector<int32_t> valueMap;         // cell index of each stored position
  YVector<int32_t> elementIndexMap;  // element index of each stored position (complex)
  YVector<Quad> quadWork;
  int32_t growthCountdown = 0;
  bool complex = false;
  int32_t scale = 0;
  SparseEventHandler* eventHandler = nullptr;
  bool quadFactored = false;
  // The values of the last transient refactorization, while its factors are
  // still the record's (factorsMatchValues): an unchanged matrix keeps them.
  YVector<Real80> factoredValues;
  bool factorsMatchValues = false;
  // Refactorizations of changed values in a row, and how many more go
  // without the compare and copy (a nonlinear circuit changes its matrix at
  // every iteration, where keeping the values is pure cost); whether
  // factoredValues holds the values of the refactorization under way.
  int32_t changedInARow = 0;
  int32_t uncomparedLeft = 0;
  bool valuesKept = false;

  // Releases the analysis (unless kept) and both factorizations, keeping the
  // pattern.
  void releaseFactors(bool keepAnalysis = false);
  // Releases the analysis and both factorizations and empties the pattern.
  void reset();
  // The binary128 value map: element indexes in a complex matrix, else valueMap.
  const int32_t* quadMap() const { return complex ? elementIndexMap.data() : valueMap.data(); }
  // Stored position of (row, column), 0-based, or -1.
  int32_t positionOf(int32_t row, int32_t column) const;
};

// (row, column) -> element, chained through `next`; entries sit at their index.
class KluElementMap {
public:
  KluElementMap();
  KluElementLoc* find(int32_t row, int32_t column);
  // Adds an element with the next index; grows the bucket array as it fills.
  KluElementLoc& insert(int32_t row, int32_t column, bool keepOutOfDc);
  int32_t count() const { return static_cast<int32_t>(entries_.size()); }
  int32_t indexOf(const KluElementLoc& entry) const { return static_cast<int32_t>(&entry - entries_.data()); }
  // Room for `elements` entries, so that the map never grows past them.
  void reserve(int32_t elements);
  // Frees the lookup index (the entries stay); the next find or insert
  // rebuilds it. Elements are rarely looked up once the matrix is analysed.
  void releaseLookup();
  const YVector<KluElementLoc>& entries() const { return entries_; }

private:
  uint32_t bucketOf(int32_t row, int32_t column) const;
  void rehash(uint32_t buckets);
  void ensureLookup();

  YVector<int32_t> buckets_;
  YVector<int32_t> next_;
  YVector<KluElementLoc> entries_;
};

struct KluMatrix {
  KluSolverOptions options;
  KluElementMap elementMap;
  int32_t size = 0;
  YVector<Real80> values;
  YVector<Quad> quadValues;
  YVector<Real80> complexWork;
  KluCommon common{};
  bool analysed = false;
  KluFactorRecord main;
  KluFactorRecord dc;
  // Element requests refused because the reservation was used up.
  int32_t refusedElements = 0;

  explicit KluMatrix(const KluSolverOptions& opts);
  ~KluMatrix();
  KluMatrix(const KluMatrix&) = delete;
  KluMatrix& operator=(const KluMatrix&) = delete;

  int32_t reservedCount() const {
    return static_cast<int32_t>(options.complex ? values.size() / 2 : values.size());
  }
  Real80* cellOf(int32_t index) { return values.data() + (options.complex ? 2 * index : index); }
  // The extended cell index of element k.
  int32_t cellIndex(int32_t k) const { return options.complex ? 2 * k : k; }
  // quadValues holds exactly one cell per reserved element (new cells zero).
  void sizeQuadValues() { quadValues.resize(static_cast<std::size_t>(reservedCount())); }
  // Drops everything built from the pattern; the next factorization analyses.
  void invalidate();
  // Builds the patterns and analyses (run by the first factorization).
  bool analyse();
  // The factor record of a real operation.
  KluFactorRecord& recordFor(bool dcMode) { return options.useDcMatrix && dcMode ? dc : main; }
};
