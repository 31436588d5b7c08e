// Running an instance's copy of a logic-block definition: initialisation of
// its registers and ports, the check that its pins exist on the instance,
// evaluation at each event (outputs, enables, trace file), and accept and
// roll-back of time points.
#pragma once

#include "logicblocks/LogicProgram.h"
#include "logicblocks/LogicRunContext.h"

// Resolves and allocates the registers, resolves the output delays, fills
// the "user" and "device" registers and writes the trace file's header.
void albInitialise(LogicDefinition& definition, const LogicRunContext& run);
// False (with "Ports too small..." through the host) when a port of the
// definition lies outside the instance's pins.
bool albCheckPorts(const LogicDefinition& definition, int inputPins, int outputPins, const LogicRunContext& run);
// Runs the statements in order at `run.time`.
void albEvaluate(LogicDefinition& definition, const LogicRunContext& run, bool instantiating);
void albAccept(LogicDefinition& definition);
// Restores the registers as they were at `time` and makes every output port
// send its next value; notes the roll-back in the trace file.
void albRollBack(LogicDefinition& definition, double time);
