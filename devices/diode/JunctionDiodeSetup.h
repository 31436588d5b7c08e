// The setup both diodes share: each model's and each instance's defaults,
// then the internal node behind the series resistance.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/junction/InternalNodeRule.h"

// `modelDefaults(circuit, m)` and `instanceDefaults(circuit, instance)` fill
// what was not given; `seriesRule(d, model)` is the internal node's rule.
template <class Model, class Instance, class ModelDefaults, class InstanceDefaults, class SeriesRule>
int setupJunctionDiodes(DEVmodel* models, Circuit* circuit, ModelDefaults modelDefaults,
                        InstanceDefaults instanceDefaults, SeriesRule seriesRule) {
  for (DEVmodel* m = models; m; m = m->next) {
    modelDefaults(circuit, m);
    const Model& model = *reinterpret_cast<const Model*>(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      Instance& d = *reinterpret_cast<Instance*>(instance);
      circuit->currentInstanceName = instance->name;
      instanceDefaults(circuit, instance);
      const InternalNodeRule rules[] = {seriesRule(d, model)};
      if (int result = assignInternalNodes(circuit, instance, rules))
        return result;
      checkInternalNodes(circuit, instance, rules);
    }
  }
  return OK;
}
