// The transient time loop under the pseudo-transient operating point: the
// entry that runs it for the method's temporary job, and the loop installed
// for the method while the transient analysis is in the program.
#pragma once

class Circuit;
class RunContext;
class Simulation;

// Runs the time loop of the circuit's current job, a transient job, up to its
// stop time. `first` starts it from the present solution: the pending
// breakpoints are dropped, the device history is reset and the point at time
// 0 is accepted. The loop gives up with 26 once its Newton iterations exceed a
// positive budget. 0 or a code.
int CKTtranRunPseudo(Circuit* circuit, RunContext* context, Simulation* simulation, bool first,
                     int iterationBudget, bool suppressOutput);
