// The test of one Newton iterate: every equation's change against its
// tolerance, the devices' own tests, and in the convergence report mode the
// history of every test.
#pragma once

struct LoadMode;
class Circuit;

// True when option "advConvReport" is set or "convDiag" is above 0.
bool CKTconvReportEnabled(Circuit* circuit);

// Non-zero when the iterate has not converged; `final` on the last allowed
// iteration, `statIteration` the statistics' iteration count.
int NIconvergenceTest(Circuit* circuit, bool final, LoadMode& loadMode, int statIteration, bool quad);

// Records an iteration that was not tested (the load already failed it) with
// the device failures of that iteration; 0.
int NIrecordFinalIteration(Circuit* circuit, int statIteration, int converged);
