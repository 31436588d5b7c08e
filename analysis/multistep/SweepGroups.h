// The result groups of a swept analysis: the analysis's own group with one
// division per outer step, the group of the DC operating point it was
// linearised at, and the label of the inner sweep's variable.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"
#include "platform/results/DivisionData.h"

class Circuit;
class RunContext;
class RunDesc;
class Simulation;
class SWEEPan;
class SweptAnalysis;

// Opens the analysis's group and records its names in the job (and under the
// job's "id" in the run context); 0 or the opening's failure code.
int openResultGroup(Circuit* circuit, Simulation* simulation, SweptAnalysis* analysis, YString dcOpGroupName,
                    const DivisionData& division, bool runFlag, int runKind, RunDesc* runDesc,
                    RunContext* context);
// Opens a group of the node vectors of the operating point, its first division
// labelled by `division` when one is given; the name it got, or "none", comes
// back in `groupName`.
int openDcOpGroup(Circuit* circuit, Simulation* simulation, YString* groupName, const DivisionData* division,
                  RunDesc* runDesc, RunContext* context);
// Writes the present operating point once into a group of its own.
int writeDcOpGroup(Circuit* circuit, Simulation* simulation, YString* groupName, RunContext* context);
// The name of the inner sweep's variable and its physical type.
void sweepLabel(const SWEEPan& job, Circuit* circuit, YString* label, std::int32_t* physType);
