// The factory of sweep iterators. A job without a sweep gets the one-point
// iterator; the multi-step sweeps install the maker that reads their jobs.
#pragma once

#include "analysis/multistep/SweepIterator.h"
#include "platform/support/InstalledTable.h"

struct SweepIteratorMaker {
  // Makes the iterator of a sweep job (and leaves the job a reference to it);
  // null when the job is of no sweep kind that the maker knows.
  YRef<SweepIterator> (*make)(Circuit* circuit, RunContext* context, JOB* sweepJob, int countOnly);
};

// Installs a maker for as long as the object lives.
using SweepIteratorMakerRegistration = InstalledTable<SweepIteratorMaker>::Registration;

class SWEEPan;

// The statistical analyses' maker of Monte Carlo, sensitivity, worst-case
// and optimiser iterators, which the sweep maker calls for those sweep types.
struct StatisticalSweepMaker {
  YRef<SweepIterator> (*make)(Circuit* circuit, RunContext* context, SWEEPan& job, bool countOnly);
};
using StatisticalSweepMakerRegistration = InstalledTable<StatisticalSweepMaker>::Registration;

// The iterator for `sweepJob`: the installed maker's, or a one-point iterator
// when there is no job, no maker, or the maker makes none.
YRef<SweepIterator> CKTcreateSweepIterator(Circuit* circuit, RunContext* context, JOB* sweepJob, int countOnly);
