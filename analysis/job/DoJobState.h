// The job driver's per-circuit state: the seeds of the job, the sweep
// iterator of the running job and the solution of the previous sweep point.
#pragma once

#include <cstdint>

#include "kernel/CktLocalData.h"
#include "kernel/SavedSolutionState.h"
#include "analysis/multistep/SweepIterator.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class RunContext;

// The seeds of a job: the current one and one per step of a multi-step run.
class SeedList {
public:
  // Restarts the list with this one seed.
  void setSeed(std::uint64_t seed);
  void addSeed(std::uint64_t seed);
  std::uint64_t current() const { return current_; }
  const YVector<std::uint64_t>& seeds() const { return seeds_; }

private:
  std::uint64_t current_ = 0;
  YVector<std::uint64_t> seeds_;
  bool hasList_ = false; // addSeed appends only once setSeed has made the list
};

// A seed from two random words: the upper half is r2 reduced modulo the
// divisor (r2 itself when the divisor is 0), the lower half r1.
std::uint64_t CKTcomposeRandomSeed(std::uint32_t r1, std::uint32_t r2, std::uint32_t divisor);

class DoJobState : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "DoJobState";
  explicit DoJobState(Circuit*);

  // Asks the iterator factory for the iterator of the circuit's sweep job and
  // keeps it; the new iterator's status.
  int createIterator(Circuit* circuit, RunContext* context);
  void prepareIterator(Circuit* circuit, RunContext* context);
  YRef<SweepIterator> iterator() const { return iterator_; }

  SeedList seeds;
  YString text;
  SavedSolutionState savedSolution;

private:
  YRef<SweepIterator> iterator_;
};
