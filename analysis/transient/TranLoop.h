// The transient time loop: one pass per accepted point, each solving the
// circuit at the next time with retries, checking the truncation error and
// fitting the next step to the breakpoints.
#pragma once

struct TranSolutionSave;
class Circuit;
class RunContext;
class Simulation;
class SimulatorStatusInterface;
class TRANan;

// Runs from the present time to the final point, an error, a pause (1) or a
// finish request (67, 68). iterationBudget > 0 ends the loop with 26 once the
// Newton iterations since the start exceed it.
int CKTtranTimeLoop(Circuit* circuit, RunContext* context, Simulation* simulation, int iterationBudget, TRANan* job,
                    bool stopPollFlag);
// One time point with its retries; the step for the next point in *newStep.
int CKTtranSolveStep(Circuit* circuit, bool firstPoint, TranSolutionSave* save, TRANan* job, double* newStep,
                     SimulatorStatusInterface* status);
// Truncation-error acceptance of a converged point and the next step.
int CKTtranCheckStep(Circuit* circuit, TRANan* job, int iterationsThisStep, double* newStep, bool* reject,
                     const char** deviceName);
// Bounds the step and fits it to the next breakpoint.
void CKTtranNextStep(Circuit* circuit, TRANan* job);
// The step from `time` that lands on breakTime, stretched or shortened by
// the spacing rules; false when the breakpoint is too far away.
bool CKTfitStepToBreak(double breakTime, double time, double step, double spacing, double* newStep);
// The latest time every device type accepts for the step just solved, in
// *limit (at most `time`); *force when a type demands a shorter step.
int CKTmaxTimeStep(Circuit* circuit, double time, double* limit, bool* force);

// The solution of the last accepted point: saved after a converged point,
// written back into the solution after a rejected one.
void CKTtranSaveSolution(Circuit* circuit, TranSolutionSave* save);
void CKTtranRestoreSolution(Circuit* circuit, const TranSolutionSave* save);
