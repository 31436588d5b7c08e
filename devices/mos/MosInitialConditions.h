// The initial-condition pass of the MOS models: every terminal voltage that
// the instance was not given ("icvbs", "icvgs", "icvds") is taken from the
// solution at the terminal nodes. The given flags stay clear, so a later pass
// takes fresh values again.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"

// Instance: a MOS record with the terminal nodes and the three voltages;
// `given(record)` yields its given flags of vbs, vgs and vds.
template <class Instance, class Given> int MOSinitialConditions(DEVmodel* models, Circuit* circuit, Given given) {
  const auto v = [circuit](int a, int b) { return static_cast<double>(circuit->rhs[a] - circuit->rhs[b]); };
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      Instance& d = *reinterpret_cast<Instance*>(instance);
      const auto flags = given(d);
      if (!flags.vbs)
        d.icvbs = v(d.bulkNode, d.sourceNode);
      if (!flags.vgs)
        d.icvgs = v(d.gateNode, d.sourceNode);
      if (!flags.vds)
        d.icvds = v(d.drainNode, d.sourceNode);
    }
  return OK;
}
