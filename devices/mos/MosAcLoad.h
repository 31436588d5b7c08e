// The AC load every MOSFET shares: the stamp of the last load's small-signal
// values, each bound cell getting the multiplier times its entry's
// conductance part and the multiplier times omega times its charge part.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/Precision.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"

// Adds one instance's stamp: `sums` holds its Count entries, each a
// {conductance, charge} pair, and the record's `elements` its cells.
template <class Record, class Sum, int Count>
void mosAcStamp(Record& d, Real80 M, Real80 omega, const Sum (&sums)[Count]) {
  d.acCurrentsValid = 0;
  for (int k = 0; k < Count; ++k)
    if (Real80* cell = d.elements[k]) {
      cell[0] += M * sums[k].conductance;
      cell[1] += M * omega * sums[k].charge;
    }
}

// `instanceOf(instance)` is the level's record; `formSums(d, sums)` fills
// its Count entries, each of type Sum. Marks the AC terminal currents stale.
template <class Sum, int Count, class InstanceOf, class FormSums>
int mosAcLoad(DEVmodel* models, Circuit* circuit, InstanceOf instanceOf, FormSums formSums) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      auto& d = instanceOf(instance);
      Sum sums[Count];
      formSums(d, sums);
      mosAcStamp(d, instance->multiplier, circuit->omega, sums);
    }
  return OK;
}
