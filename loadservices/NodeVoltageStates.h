// Bounding the time step by how far node voltages moved: one state slot per
// node, filled at every accepted point and compared after each new point.
#pragma once

#include <cstdint>

#include "kernel/CktLocalData.h"
#include "platform/support/YVector.h"

class Circuit;

// The state slot of every node in node-list order (-1 for none).
class NodeVoltageStates : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "NodeVoltageStates";
  explicit NodeVoltageStates(Circuit*) {}

  YVector<std::int32_t> slots;
};

// With "maxVDeltaRel" > 0: ground gets no slot, every further node the next
// state index. Otherwise nothing.
void CKTassignNodeVoltageStates(Circuit* circuit, std::int32_t* nextState);
// Copies every slotted node's rhs entry into states[0]; not in pseudo-transient.
void CKTstoreNodeVoltageStates(Circuit* circuit);
// Lowers *step to max("minBreak", min(*step, timeStep * "maxVDeltaFactor"))
// when some node moved more than "maxVDeltaRel" * magnitude + "maxVDeltaAbs".
void CKTmaxVDeltaLimitStep(Circuit* circuit, double* step);
// The slot of the node at a position of the node list; -1 when none.
std::int32_t CKTnodeVoltageState(Circuit* circuit, int position);
