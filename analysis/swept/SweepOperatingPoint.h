// The DC operating point along a swept analysis: a full operating point (or a
// continuation from the previous outer step's solution) at the first point of
// the inner sweep, a continuation from the previous point afterwards.
#pragma once

class Circuit;
class RunContext;
class SavedSolutionState;
class Simulation;

int CKTopAtSweepStart(Circuit* circuit, RunContext* context, Simulation* simulation, SavedSolutionState* saved,
                      double value);
int CKTopContinue(Circuit* circuit, RunContext* context, Simulation* simulation, double value, double step);
// The step history of a sweep with this step: all seven entries the step, or
// 0 followed by six 1.0 for a zero step.
void CKTinitStepHistory(Circuit* circuit, double step);
// Rotates the state vectors by one place, so that the newest becomes the previous one.
void CKTrotateSweepStates(Circuit* circuit);
