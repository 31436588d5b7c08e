// The operating point of an analysis: the DC operating-point strategy
// alternated with the event-driven and Verilog co-simulators until all of
// them have settled.
#pragma once

class Circuit;
class RunContext;
class Simulation;

int CKTop(Circuit* circuit, RunContext* context, Simulation* simulation, int mode, int maxIterations,
          bool notifyStart, bool junctionStart, bool extraIteration, double value);
// From junction initialisation, telling the co-simulators: the DC operating
// point and the first point of a DC sweep.
int CKTopForJob(Circuit* circuit, RunContext* context, Simulation* simulation, int mode, int maxIterations);
// From the previous solution: further DC sweep points and the transient
// operating point (mode 4, which alone tells the co-simulators).
int CKTopForSweep(Circuit* circuit, RunContext* context, Simulation* simulation, int mode, int maxIterations,
                  bool extraIteration, double value);
