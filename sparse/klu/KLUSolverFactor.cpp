// Factorization and solves of the KLU solver: the precision fold, gmin on the
// pivot positions, the pivot-growth test with its fall-back to a full
// factorization, the pivot-tolerance raise, complex factors, and statistics.
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/support/YString.h"
#include "sparse/klu/KLUSolver.h"
#include "sparse/klu/KluFactorSteps.h"

namespace {

constexpr int kOk = 0;
constexpr int kOutOfMemory = 10; // E_NOMEM
constexpr int kBadMatrix = 24;   // E_BADMATRIX
constexpr int kSingular = 25;    // E_SINGULAR
constexpr int kComplexGrowthInterval = 10;
constexpr std::array<double, 6> kPivrelTable = {0.01, 0.1, 0.2, 0.5, 0.9, 0.999};

KluMatrix& matrixOf(MatrixHandle m) { return *static_cast<KluMatrix*>(m); }

// After a factorization that returned 0: the core released the record unless
// it stopped without halting; either way the solver keeps no factors.
template <class Numeric>
void dropFailedFactors(Numeric*& numeric, KluCommon& common) {
  if (common.status < KluOk || (common.status == KluSingular && common.haltIfSingular))
    numeric = nullptr;
  else if constexpr (std::is_same_v<Numeric, KluNumeric>)
    kluFreeNumeric(&numeric, &common);
  else
    kluFreeNumericComplex(&numeric, &common);
}

void analyseIfNeeded(KluMatrix& matrix) {
  if (!matrix.analysed)
    matrix.analyse();
}

// An element's value is the sum of its extended and binary128 cells; the
// fold forms it in the precision about to be factored.
void foldPrecisions(KluMatrix& matrix, bool quad) {
  const int32_t count = matrix.reservedCount();
  if (!quad) {
    if (static_cast<int32_t>(matrix.quadValues.size()) != count)
      return;
    for (int32_t k = 0; k < count; ++k) {
      Real80& cell = matrix.values[matrix.cellIndex(k)];
      cell = static_cast<Real80>(matrix.quadValues[k] + static_cast<Quad>(cell));
    }
    return;
  }
  matrix.sizeQuadValues();
  for (int32_t k = 0; k < count; ++k)
    matrix.quadValues[k] += static_cast<Quad>(matrix.values[matrix.cellIndex(k)]);
}

// gmin goes onto the pivot positions the analysis chose, where an element
// exists, in the cells of the precision being factored.
void addGmin(KluMatrix& matrix, KluFactorRecord& record, double gmin, bool quad) {
  if (!(gmin > 0) || !record.symbolic)
    return;
  for (int32_t k = 0; k < record.symbolic->n; ++k) {
    const int32_t p = record.positionOf(record.symbolic->rowPerm[k], record.symbolic->colPerm[k]);
    if (p < 0)
      continue;
    if (quad)
      matrix.quadValues[record.quadMap()[p]] += static_cast<Quad>(gmin);
    else
      matrix.values[record.valueMap[p]] += gmin;
  }
}

bool quadFactor(KluMatrix& matrix, KluFactorRecord& record) {
  record.quadFactored = true;
  matrix.common.scaling = kluFullScaling(record.scale);
  if (!record.numeric)
    record.numeric = kluAllocNumeric(record.symbolic, &matrix.common);
  if (!record.numeric)
    return false;
  if (!kluFactorQuad(record.columnStarts.data(), record.rowIndices.data(), matrix.quadValues.data(),
                     record.quadMap(), record.numeric, record.symbolic, &matrix.common))
    dropFailedFactors(record.numeric, matrix.common);
  return record.numeric != nullptr;
}

bool fullComplexFactor(KluMatrix& matrix) {
  KluFactorRecord& record = matrix.main;
  matrix.common.scaling = kluFullScaling(record.scale);
  if (!record.numericComplex)
    record.numericComplex = kluAllocNumericComplex(record.symbolic, &matrix.common);
  if (!record.numericComplex)
    return false;
  if (!kluFactorComplex(record.columnStarts.data(), record.rowIndices.data(),
                        reinterpret_cast<const Complex80*>(matrix.values.data()), record.elementIndexMap.data(),
                        record.numericComplex, record.symbolic, &matrix.common))
    dropFailedFactors(record.numericComplex, matrix.common);
  return record.numericComplex != nullptr;
}

// True when the values are those the record's factors were refactored from;
// otherwise the values are kept for the next compare. Whole 16-byte cells
// are compared in one block compare: equal cells hold equal bits (-0 and +0
// differ, a NaN matches itself), and the padding, which the clear leaves zero
// and 80-bit stores do not touch, can at worst cost a refactorization that
// gives the same factors.
//
// After kChangedRunToPause changed matrices in a row the values are neither
// compared nor kept for the next kUncomparedStretch refactorizations; the
// factors are then not known to match any values, which costs at most a
// refactorization that a compare would have saved.
constexpr int32_t kChangedRunToPause = 4;
constexpr int32_t kUncomparedStretch = 16;

bool valuesAsFactored(KluFactorRecord& record, const YVector<Real80>& values) {
  record.valuesKept = record.uncomparedLeft == 0;
  if (!record.valuesKept) {
    --record.uncomparedLeft;
    return false;
  }
  const std::size_t bytes = values.size() * sizeof(Real80);
  if (record.factorsMatchValues && record.factoredValues.size() == values.size() &&
      (bytes == 0 || std::memcmp(record.factoredValues.data(), values.data(), bytes) == 0)) {
    record.changedInARow = 0;
    return true;
  }
  if (++record.changedInARow >= kChangedRunToPause) {
    record.changedInARow = 0;
    record.uncomparedLeft = kUncomparedStretch;
  }
  record.factoredValues.resize(values.size());
  if (bytes != 0)
    std::memcpy(record.factoredValues.data(), values.data(), bytes);
  return false;
}

} // namespace

int kluFullScaling(int32_t scale) {
  switch (scale) {
  case 1: case 3: return 1;
  case 2: case 4: return 2;
  default: return -1;
  }
}

int kluRefactorScaling(int32_t scale) {
  switch (scale) {
  case 3: return 1;
  case 4: return 2;
  default: return -1;
  }
}

int kluFailureCode(int32_t status) {
  if (status == KluSingular)
    return kSingular;
  if (status == KluOutOfMemory)
    return kOutOfMemory;
  return kBadMatrix;
}

bool kluEscalatingFactor(KluMatrix& matrix, KluFactorRecord& record, double minRGrowth) {
  KluCommon& common = matrix.common;
  record.quadFactored = false;
  common.scaling = kluFullScaling(record.scale);
  if (!record.numeric)
    record.numeric = kluAllocNumeric(record.symbolic, &common);
  auto factorOnce = [&] {
    if (!kluFactor(record.columnStarts.data(), record.rowIndices.data(), matrix.values.data(), record.valueMap.data(),
                   record.numeric, record.symbolic, &common))
      dropFailedFactors(record.numeric, common);
  };
  auto growth = [&] {
    kluRgrowth(record.columnStarts.data(), record.rowIndices.data(), matrix.values.data(), record.valueMap.data(),
               record.symbolic, record.numeric, &common);
    return common.rgrowth;
  };
  if (!record.symbolic || !record.numeric)
    return false;
  factorOnce();
  if (!record.numeric || !(minRGrowth > 0))
    return record.numeric != nullptr;

  const double initialGrowth = growth();
  const double initialPivrel = common.pivrel;
  if (initialPivrel < 0.01) {
    std::size_t tried = 0;
    for (std::size_t i = 0; i < kPivrelTable.size(); ++i) {
      if (!(common.rgrowth < minRGrowth))
        break;
      common.pivrel = kPivrelTable[i];
      ++tried;
      factorOnce();
      if (!record.numeric)
        break;
      growth();
      if (i + 1 < kPivrelTable.size() && !(kPivrelTable[i + 1] > initialPivrel))
        break;
    }
    if (tried >= 1 && tried < kPivrelTable.size() && record.eventHandler) {
      YString text("PIVREL override, pivrel=");
      text += YString(common.pivrel).view();
      text += ", rgrowth=";
      text += YString(initialGrowth).view();
      text += ",";
      text += YString(common.rgrowth).view();
      record.eventHandler->notify(text.c_str());
    }
    common.pivrel = initialPivrel;
  }
  return record.numeric != nullptr;
}

int KLUSolver::orderAndFactor(MatrixHandle m, double, double pivrel, double gmin, bool dcMode, bool quad) {
  KluMatrix& matrix = matrixOf(m);
  matrix.common.pivrel = pivrel;
  analyseIfNeeded(matrix);
  KluFactorRecord& record = matrix.recordFor(dcMode);
  record.factorsMatchValues = false;
  foldPrecisions(matrix, quad);
  addGmin(matrix, record, gmin, quad);
  const bool ok = quad ? quadFactor(matrix, record) : kluEscalatingFactor(matrix, record, 0);
  return ok ? kOk : kluFailureCode(matrix.common.status);
}

int KLUSolver::factor(MatrixHandle m, double, double gmin, bool dcMode, bool quad) {
  KluMatrix& matrix = matrixOf(m);
  KluCommon& common = matrix.common;
  analyseIfNeeded(matrix);
  KluFactorRecord& record = matrix.recordFor(dcMode);
  foldPrecisions(matrix, quad);
  addGmin(matrix, record, gmin, quad);
  const int32_t interval = dcMode ? matrix.options.testGrowthIntervalDc : matrix.options.testGrowthInterval;
  if (!record.numeric)
    return kSingular;
  common.scaling = kluRefactorScaling(record.scale);
  record.quadFactored = quad;
  // When the growth test is due the refactorization measures the growth as
  // it goes (the separate measurement refuses missing arrays, so it stays
  // for them).
  const bool growthDue = record.growthCountdown <= 0;
  // The iterations of a transient point often load the same matrix again
  // (linear circuits always do); refactoring it would give the same factors
  // bit for bit, so they are kept. Only refactorizations that need no growth
  // test are left out, which keeps the growth tests where they were.
  const bool remember = !dcMode && !quad;
  const bool unchanged = remember && valuesAsFactored(record, matrix.values) && !growthDue;
  record.factorsMatchValues = false;
  if (unchanged) {
    common.status = KluOk;
    common.numericalRank = -1;
    common.singularCol = -1;
    --record.growthCountdown;
    record.factorsMatchValues = true;
    return kOk;
  }
  const bool measureGrowth = growthDue && record.columnStarts.data() && record.rowIndices.data() &&
                             (quad ? matrix.quadValues.data() != nullptr : matrix.values.data() != nullptr);
  const int refactored =
      quad ? kluRefactorQuad(record.columnStarts.data(), record.rowIndices.data(), matrix.quadValues.data(),
                             record.quadMap(), record.symbolic, record.numeric, &common, measureGrowth)
           : kluRefactor(record.columnStarts.data(), record.rowIndices.data(), matrix.values.data(),
                         record.valueMap.data(), record.symbolic, record.numeric, &common, measureGrowth);
  const bool singular = common.status == KluSingular;
  if (refactored && !singular) {
    if (!growthDue) {
      --record.growthCountdown;
      record.factorsMatchValues = remember && record.valuesKept;
      return kOk;
    }
    const int computed =
        measureGrowth ? 1
        : quad ? kluRgrowthQuad(record.columnStarts.data(), record.rowIndices.data(), matrix.quadValues.data(),
                                record.quadMap(), record.symbolic, record.numeric, &common)
               : kluRgrowth(record.columnStarts.data(), record.rowIndices.data(), matrix.values.data(),
                            record.valueMap.data(), record.symbolic, record.numeric, &common);
    record.growthCountdown = interval;
    if (!computed)
      return kBadMatrix;
    if (!(common.rgrowth < matrix.options.minRGrowth)) {
      record.factorsMatchValues = remember && record.valuesKept;
      return kOk;
    }
  } else if (!singular) {
    return kBadMatrix;
  }
  const bool ok = quad ? quadFactor(matrix, record) : kluEscalatingFactor(matrix, record, matrix.options.minRGrowth);
  record.growthCountdown = 0;
  return ok ? kOk : kluFailureCode(common.status);
}

int KLUSolver::factorAlternate(MatrixHandle m, double pivtol, double gmin, bool dcMode) {
  return factor(m, pivtol, gmin, dcMode, false);
}

int KLUSolver::orderAndFactorComplex(MatrixHandle m, double, double pivrel, int* reordered) {
  KluMatrix& matrix = matrixOf(m);
  *reordered = 1;
  if (!matrix.options.complex)
    return kBadMatrix;
  analyseIfNeeded(matrix);
  matrix.common.pivrel = pivrel;
  return fullComplexFactor(matrix) ? kOk : kluFailureCode(matrix.common.status);
}

int KLUSolver::factorComplex(MatrixHandle m, double) {
  KluMatrix& matrix = matrixOf(m);
  KluCommon& common = matrix.common;
  KluFactorRecord& record = matrix.main;
  if (!matrix.options.complex)
    return kBadMatrix;
  analyseIfNeeded(matrix);
  if (!record.numericComplex)
    return kSingular;
  const auto* values = reinterpret_cast<const Complex80*>(matrix.values.data());
  const int refactored = kluRefactorComplex(record.columnStarts.data(), record.rowIndices.data(), values,
                                            record.elementIndexMap.data(), record.symbolic, record.numericComplex,
                                            &common);
  const bool singular = common.status == KluSingular;
  if (refactored && !singular) {
    if (record.growthCountdown > 0) {
      --record.growthCountdown;
      return kOk;
    }
    const int computed = kluRgrowthComplex(record.columnStarts.data(), record.rowIndices.data(), values,
                                           record.elementIndexMap.data(), record.symbolic, record.numericComplex,
                                           &common);
    record.growthCountdown = kComplexGrowthInterval;
    if (!computed)
      return kBadMatrix;
    if (!(common.rgrowth < matrix.options.minRGrowth))
      return kOk;
  } else if (!singular) {
    return kBadMatrix;
  }
  const bool ok = fullComplexFactor(matrix);
  record.growthCountdown = 0;
  return ok ? kOk : kluFailureCode(common.status);
}

int KLUSolver::solve(MatrixHandle m, Real80* rhs, Real80* solution, bool dcMode) {
  KluMatrix& matrix = matrixOf(m);
  const int32_t n = matrix.size;
  if (rhs != solution)
    for (int32_t i = 1; i <= n; ++i)
      solution[i] = rhs[i];
  KluFactorRecord& record = matrix.recordFor(dcMode);
  if (!record.quadFactored)
    return kluSolve(record.symbolic, record.numeric, n, 1, solution + 1, &matrix.common);
  record.quadWork.resize(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    record.quadWork[i] = solution[i + 1];
  const int solved = kluSolveQuad(record.symbolic, record.numeric, n, 1, record.quadWork.data(), &matrix.common);
  if (solved)
    for (int32_t i = 0; i < n; ++i)
      solution[i + 1] = static_cast<Real80>(record.quadWork[i]);
  return solved;
}

void KLUSolver::solveQuad(MatrixHandle m, Quad* rhs, Quad* solution, bool dcMode) {
  KluMatrix& matrix = matrixOf(m);
  const int32_t n = matrix.size;
  if (rhs != solution)
    for (int32_t i = 1; i <= n; ++i)
      solution[i] = rhs[i];
  KluFactorRecord& record = matrix.recordFor(dcMode);
  kluSolveQuad(record.symbolic, record.numeric, n, 1, solution + 1, &matrix.common);
}

void KLUSolver::solveTransposed(MatrixHandle m, Real80* b, bool dcMode) { solve(m, b, b, dcMode); }

namespace {

template <class SolveFn>
int solveComplexWith(KluMatrix& matrix, Real80* real, Real80* imag, SolveFn solveFn) {
  const int32_t n = matrix.size;
  if (static_cast<int32_t>(matrix.complexWork.size()) < 2 * n)
    return 0;
  for (int32_t i = 0; i < n; ++i) {
    matrix.complexWork[2 * i] = real[i + 1];
    matrix.complexWork[2 * i + 1] = imag[i + 1];
  }
  const int solved = solveFn(reinterpret_cast<Complex80*>(matrix.complexWork.data()));
  if (solved)
    for (int32_t i = 0; i < n; ++i) {
      real[i + 1] = matrix.complexWork[2 * i];
      imag[i + 1] = matrix.complexWork[2 * i + 1];
    }
  return solved;
}

} // namespace

int KLUSolver::solveComplex(MatrixHandle m, Real80* real, Real80* imag) {
  KluMatrix& matrix = matrixOf(m);
  return solveComplexWith(matrix, real, imag, [&](Complex80* B) {
    return kluSolveComplex(matrix.main.symbolic, matrix.main.numericComplex, matrix.size, 1, B, &matrix.common);
  });
}

void KLUSolver::solveTransposedComplex(MatrixHandle m, Real80* real, Real80* imag) {
  KluMatrix& matrix = matrixOf(m);
  solveComplexWith(matrix, real, imag, [&](Complex80* B) {
    return kluSolveTransposeComplex(matrix.main.symbolic, matrix.main.numericComplex, matrix.size, 1, B, false,
                                    &matrix.common);
  });
}

void KLUSolver::getSingularRowCol(MatrixHandle m, int* row, int* column) {
  const int32_t place = matrixOf(m).common.singularCol + 1;
  *row = place;
  *column = place;
}

namespace {
// Entries held by the factors: L and U of the diagonal blocks (their shared
// diagonal once) and the off-diagonal blocks, which are kept as they are.
int storedEntries(const KluNumeric& numeric) { return numeric.lnz + numeric.unz - numeric.n + numeric.nzOff; }
} // namespace

int KLUSolver::getFillinCount(MatrixHandle m) {
  const KluFactorRecord& record = matrixOf(m).main;
  if (!record.numeric || !record.symbolic)
    return 0;
  return storedEntries(*record.numeric) - record.symbolic->nz;
}

int KLUSolver::getElementCount(MatrixHandle m) {
  const KluFactorRecord& record = matrixOf(m).main;
  if (record.numeric)
    return storedEntries(*record.numeric);
  return record.symbolic ? record.symbolic->nz : 0;
}

int KLUSolver::getFlopCount(MatrixHandle m) {
  KluMatrix& matrix = matrixOf(m);
  if (!matrix.main.numeric || !matrix.main.symbolic)
    return 0;
  kluFlops(matrix.main.symbolic, matrix.main.numeric, &matrix.common);
  return static_cast<int>(matrix.common.flops);
}
