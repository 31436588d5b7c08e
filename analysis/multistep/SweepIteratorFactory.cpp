// The sweep-iterator factory.
#include "analysis/multistep/SweepIteratorFactory.h"

// Asks the installed maker first and falls back to a new one-point iterator, so a job of an
// unknown kind still runs once.
YRef<SweepIterator> CKTcreateSweepIterator(Circuit* circuit, RunContext* context, JOB* sweepJob, int countOnly) {
  const SweepIteratorMaker* maker = InstalledTable<SweepIteratorMaker>::get();
  if (sweepJob && maker && maker->make) {
    YRef<SweepIterator> made = maker->make(circuit, context, sweepJob, countOnly);
    if (made)
      return made;
  }
  return YRef<SweepIterator>(new NoSweepSweepIterator);
}
