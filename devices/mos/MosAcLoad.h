// The AC load every MOSFET shares: the stamp of the last load's small-signal
// values, each bound cell getting the multiplier times its entry's
// conductance part and the multiplier times omega times its charge part.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/Precision.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"

// `instanceOf(instance)` is the level's record, whose `elements` are its
// cells; `formSums(d, sums)` fills the Count entries, each a
// {conductance, charge} pair of type Sum. Marks the AC terminal currents stale.
template <class Sum, int Count, class InstanceOf, class FormSums>
int mosAcLoad(DEVmodel* models, Circuit* circuit, InstanceOf instanceOf, FormSums formSums) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      auto& d = instanceOf(instance);
      d.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      Sum sums[Count];
      formSums(d, sums);
      for (int k = 0; k < Count; ++k)
        if (Real80* cell = d.elements[k]) {
          cell[0] += M * sums[k].conductance;
          cell[1] += M * omega * sums[k].charge;
        }
    }
  return OK;
}
