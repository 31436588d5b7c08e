// The job driver's per-circuit state.
#include "analysis/job/DoJobState.h"

#include "kernel/Circuit.h"
#include "analysis/multistep/SweepIteratorFactory.h"

// Keeps a job's seeds and sweep iterator; prepareIterator acts on the iterator that createIterator
// stored before it.
void SeedList::setSeed(std::uint64_t seed) {
  seeds_ = YVector<std::uint64_t>();
  seeds_.reserve(10);
  seeds_.push_back(seed);
  hasList_ = true;
  current_ = seed;
}

void SeedList::addSeed(std::uint64_t seed) {
  if (hasList_)
    seeds_.push_back(seed);
  current_ = seed;
}

std::uint64_t CKTcomposeRandomSeed(std::uint32_t r1, std::uint32_t r2, std::uint32_t divisor) {
  // The test avoids a modulo by zero. With r1 5, r2 7 and divisor 4, upper is 3 and the seed
  // 12884901893.
  const std::uint64_t upper = divisor != 0 ? r2 % divisor : r2;
  return (upper << 32) | r1;
}

// The placeholder lets iterator() return an object before createIterator has run.
DoJobState::DoJobState(Circuit*) : iterator_(new NoSweepSweepIterator) {}

int DoJobState::createIterator(Circuit* circuit, RunContext* context) {
  // The old iterator is replaced before the status is known, so a failed one stays held.
  iterator_ = CKTcreateSweepIterator(circuit, context, circuit->sweepJob, 0);
  return iterator_->status;
}

void DoJobState::prepareIterator(Circuit* circuit, RunContext* context) {
  if (iterator_)
    iterator_->prepare(circuit, context, circuit->sweepJob);
}
