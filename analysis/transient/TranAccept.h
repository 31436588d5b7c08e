// Acceptance of a transient time point (the print grid, the written point,
// pause, finish and stop requests) and the actions at snapshot times.
#pragma once

class Circuit;
class RunContext;
class Simulation;
class TRANan;

// Accepts the present time point and sets *final; 0, 1 (pause), 67 or 68
// (finish requests), a device's acceptance error, an output error, or the
// stop check's code.
int CKTtranAcceptPoint(Circuit* circuit, Simulation* simulation, bool* final, TRANan* job, int stopPollArg,
                       bool suppressOutput);
// At a snapshot time the step was fitted to: the operating-point report of
// that time.
void CKTtranSnapshotPoint(Circuit* circuit, RunContext* context, TRANan* job);
