// The KLU solver's matrix record: element map, factor records and the
// invalidation that a new element causes.
#include "sparse/klu/KluMatrix.h"

#include <algorithm>
#include <cassert>

namespace {

// The constructor uses this count as it stands, while a rebuild in ensureLookup treats it as a
// floor and rounds it up to a prime, 1009.
constexpr uint32_t kInitialBuckets = 1001;

bool isPrime(uint32_t v) {
  if (v < 2)
    return false;
  for (uint32_t d = 2; d * d <= v; ++d)
    if (v % d == 0)
      return false;
  return true;
}

uint32_t nextPrime(uint32_t v) {
  while (!isPrime(v))
    ++v;
  return v;
}

} // namespace

KluElementMap::KluElementMap() { rehash(kInitialBuckets); }

uint32_t KluElementMap::bucketOf(int32_t row, int32_t column) const {
  // Unsigned arithmetic lets a large column wrap without undefined behaviour. With 1001 buckets,
  // row 3 of column 2 gives 32771 % 1001 = 739.
  return (static_cast<uint32_t>(column) * 16384u + static_cast<uint32_t>(row)) % static_cast<uint32_t>(buckets_.size());
}

// Relinks every entry from scratch, so next_ must already hold count() items. Entries themselves
// don't move, which keeps their indexes valid.
void KluElementMap::rehash(uint32_t buckets) {
  buckets_.clear();
  buckets_.resize(buckets);
  for (uint32_t b = 0; b < buckets; ++b)
    buckets_[b] = -1;
  for (int32_t i = 0; i < count(); ++i) {
    const uint32_t b = bucketOf(entries_[i].row, entries_[i].column);
    next_[i] = buckets_[b];
    buckets_[b] = i;
  }
}

void KluElementMap::releaseLookup() {
  buckets_ = {};
  next_ = {};
}

// Buckets for the entries there are, at least as many as a new map starts with.
void KluElementMap::ensureLookup() {
  if (!buckets_.empty())
    return;
  next_.resize(entries_.size());
  // Aims at about two entries per bucket: 5000 elements ask for 2501 buckets and get 2503.
  rehash(nextPrime(std::max(kInitialBuckets, static_cast<uint32_t>(count() / 2) + 1)));
}

// The pointer goes into entries_, so an insert that outgrows the reserved room invalidates it.
KluElementLoc* KluElementMap::find(int32_t row, int32_t column) {
  ensureLookup();
  for (int32_t i = buckets_[bucketOf(row, column)]; i >= 0; i = next_[i])
    if (entries_[i].row == row && entries_[i].column == column)
      return &entries_[i];
  return nullptr;
}

void KluElementMap::reserve(int32_t elements) {
  entries_.reserve(static_cast<std::size_t>(elements));
  next_.reserve(static_cast<std::size_t>(elements));
}

KluElementLoc& KluElementMap::insert(int32_t row, int32_t column, bool keepOutOfDc) {
  // Must come before the push_back calls: a rebuild sizes next_ from entries_, and the new link
  // has to land at the new entry's index.
  ensureLookup();
  const int32_t index = count();
  entries_.push_back({row, column, keepOutOfDc});
  const uint32_t b = bucketOf(row, column);
  next_.push_back(buckets_[b]);
  buckets_[b] = index;
  // From 1001 buckets, the 2004th element is the first to trigger growth, to 2003 buckets.
  if (static_cast<uint32_t>(count() / 2) > buckets_.size())
    rehash(nextPrime(2 * static_cast<uint32_t>(buckets_.size()) + 1));
  return entries_[index];
}

void KluFactorRecord::releaseFactors(bool keepAnalysis) {
  if (!keepAnalysis)
    kluFreeSymbolic(&symbolic, common);
  kluFreeNumeric(&numeric, common);
  kluFreeNumericComplex(&numericComplex, common);
  growthCountdown = 0;
  quadFactored = false;
  factoredValues = {};
  // Left set, this would claim that the factors just freed still match the stored values.
  factorsMatchValues = false;
  changedInARow = 0;
  uncomparedLeft = 0;
  valuesKept = false;
}

void KluFactorRecord::reset() {
  releaseFactors();
  columnStarts = {};
  rowIndices = {};
  valueMap = {};
  elementIndexMap = {};
}

// Lower-bound search, which relies on rows ascending within the column.
int32_t KluFactorRecord::positionOf(int32_t row, int32_t column) const {
  if (columnStarts.empty())
    return -1;
  int32_t lo = columnStarts[column], hi = columnStarts[column + 1];
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (rowIndices[mid] < row)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The search can end one past the column, so the bound is tested before the row is read.
  return lo < columnStarts[column + 1] && rowIndices[lo] == row ? lo : -1;
}

KluMatrix::KluMatrix(const KluSolverOptions& opts) : options(opts) {
  kluDefaults(&common);
  common.ordering = options.ordering == 1 ? KluOrderColamd : KluOrderAmd;
  common.useBtf = options.btf ? 1 : 0;
  // Both records point at this object's own common, one reason the matrix can't be copied.
  for (KluFactorRecord* record : {&main, &dc}) {
    record->common = &common;
    record->complex = options.complex;
    record->scale = options.scale;
  }
}

KluMatrix::~KluMatrix() {
  // Both records free through common, so they're emptied before its memory count is checked.
  main.reset();
  dc.reset();
  assert(common.memUsage == 0);
}

// The element map and values stay; only what analyse() can rebuild goes.
void KluMatrix::invalidate() {
  main.reset();
  dc.reset();
  analysed = false;
}
