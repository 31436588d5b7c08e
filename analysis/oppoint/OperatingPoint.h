// The DC operating point: a plain Newton solve first, then the strategies
// that option "dcopSequence" names (junction GMIN, diagonal GMIN, source
// stepping, pseudo-transient) until one converges.
#pragma once

#include "platform/support/YString.h"

class Circuit;
class RunContext;
class Simulation;

// `mode` 1 operating point, 4 transient operating point, 5 DC transfer curve;
// `initMode` 2 junction initialisation, 1 normal, 5 predictor. 0 or a code.
int runOperatingPoint(Circuit* circuit, RunContext* context, Simulation* simulation, int mode, int maxIterations,
                      int initMode, bool extraIteration);

// "PTA" may stand only as the last entry; an empty text is valid.
bool CKTvalidateDcopSequence(const YString& text);
// True when more than one instance belongs to device types whose category
// marks a lateral MOS device.
bool CKTuseJunctionGmin(Circuit* circuit);
// The error naming the node of the solver's singular row.
void CKTreportSingularNode(Circuit* circuit);
