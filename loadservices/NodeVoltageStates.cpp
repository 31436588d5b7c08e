// The node voltage change limit of the transient step.
#include "loadservices/NodeVoltageStates.h"

#include <algorithm>
#include <cmath>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"

namespace {

// Pairs nodes with state slots by their position in the node list, so that a new voltage can be
// compared with the one in states[1]. CKTassignNodeVoltageStates must run first, and the list must
// keep its order afterwards, because storing and limiting walk it again in step with the slots.
// Both do nothing in pseudo-transient or without a positive relative limit.
bool limitActive(const Circuit* circuit) {
  return circuit->optionBlock && circuit->optionBlock->maxVDeltaRel > 0 && !circuit->inPseudoTransient;
}

} // namespace

void CKTassignNodeVoltageStates(Circuit* circuit, std::int32_t* nextState) {
  if (!circuit->optionBlock || circuit->optionBlock->maxVDeltaRel <= 0)
    return;
  NodeVoltageStates* data = CKTlocalData<NodeVoltageStates>(circuit);
  data->slots.resize(0);
  // The head node gets a -1 entry instead of being left out, which keeps list position and slot
  // index equal: with *nextState at 10, three nodes get -1, 10 and 11.
  for (const CKTnode* node = circuit->nodeList; node; node = node->next)
    data->slots.push_back(node == circuit->nodeList ? -1 : (*nextState)++);
}

std::int32_t CKTnodeVoltageState(Circuit* circuit, int position) {
  const NodeVoltageStates* data = CKTexistingLocalData<NodeVoltageStates>(circuit);
  if (!data || position < 0 || position >= static_cast<int>(data->slots.size()))
    return -1;
  return data->slots[static_cast<std::size_t>(position)];
}

void CKTstoreNodeVoltageStates(Circuit* circuit) {
  if (!limitActive(circuit))
    return;
  const NodeVoltageStates* data = CKTexistingLocalData<NodeVoltageStates>(circuit);
  if (!data)
    return;
  std::size_t position = 0;
  for (const CKTnode* node = circuit->nodeList; node && position < data->slots.size(); node = node->next) {
    const std::int32_t slot = data->slots[position++];
    if (slot >= 0)
      circuit->states[0][slot] = static_cast<double>(circuit->rhs[node->number]);
  }
}

void CKTmaxVDeltaLimitStep(Circuit* circuit, double* step) {
  if (!limitActive(circuit))
    return;
  const NodeVoltageStates* data = CKTexistingLocalData<NodeVoltageStates>(circuit);
  if (!data)
    return;
  const OptionBlock& options = *circuit->optionBlock;
  std::size_t position = 0;
  for (const CKTnode* node = circuit->nodeList; node && position < data->slots.size(); node = node->next) {
    const std::int32_t slot = data->slots[position++];
    if (slot < 0 || node->kind == NodeBranch)
      continue;
    const Real80 v = circuit->rhs[node->number];
    const Real80 peak = circuit->peakMagnitude ? circuit->peakMagnitude[node->number] : 0.0f;
    // Taking the larger of the two keeps a signal near zero from being held to maxVDeltaAbs alone.
    // With maxVDeltaRel 0.1, maxVDeltaAbs 0.001 and m 5, a move up to 0.501 passes.
    const Real80 m = std::max(std::fabs(v), peak);
    if (m <= 0)
      continue;
    const double moved = static_cast<double>(std::fabs(v - static_cast<Real80>(circuit->states[1][slot])));
    const double allowed = static_cast<double>(static_cast<Real80>(options.maxVDeltaRel) * m + options.maxVDeltaAbs);
    // The new step does not depend on which node moved too far, so the first one settles it.
    if (moved > allowed) {
      *step = std::max(options.minBreak, std::min(*step, circuit->timeStep * options.maxVDeltaFactor));
      return;
    }
  }
}
