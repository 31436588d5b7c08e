// The bipolar transistor's truncation-error estimate over the charges its
// model's loads form. A charge the load never forms keeps +0 in every state
// vector, so its estimate is zero, which never exceeds a recorded error, and
// its running peak stays +0: testing it changes nothing, and is left out.
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/StateSlots.h"
#include "loadservices/Truncation.h"
#include "devices/bjt/Bjt.h"

namespace {

// The charges the loads of a model integrate (as BjtLoad.cpp forms them),
// by their state offsets in ascending order; returns their count.
template <class State> int formedChargeOffsets(const BJT1_model& model, std::int32_t (&offsets)[bjtChargeCount]) {
  const bool substrate = bjtSubstratePresent(model), lateral = bjtLateral(model);
  const bool formed[bjtChargeCount] = {
      substrate && lateral,
      substrate && !lateral,
      model.given[bjtGiven_xcjc] != 0,
      model.given[bjtGiven_cjc] || model.given[bjtGiven_tr],
      model.given[bjtGiven_cje] || model.given[bjtGiven_tf],
      model.given[bjtGiven_qco] && model.given[bjtGiven_rco],
      model.given[bjtGiven_qco] && model.given[bjtGiven_rco],
  };
  int count = 0;
  for (int k = 0; k < bjtChargeCount; ++k)
    if (formed[k])
      offsets[count++] = bjtStateCharges + 3 * k * kStateSlots<State>;
  return count;
}

template <class State, class TruncStates>
int truncateFormedCharges(DEVmodel* models, Circuit* circuit, TruncData* data, TruncStates truncStates) {
  for (DEVmodel* m = models; m; m = m->next) {
    std::int32_t offsets[bjtChargeCount];
    const int count = formedChargeOffsets<State>(bjtModel(m), offsets);
    if (count == 0)
      continue;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next)
      truncStates(circuit, instance, data, offsets, count, nullptr);
  }
  return OK;
}

} // namespace

int BJT1trunc(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncateFormedCharges<double>(models, circuit, data, devif_TruncStates);
}
int BJT1truncExt(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncateFormedCharges<Real80>(models, circuit, data, devif_TruncStatesExt);
}
int BJT1truncQuad(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncateFormedCharges<Quad>(models, circuit, data, devif_TruncStatesQuad);
}
