// The present value of the running analysis' independent variable, for
// devices and plug-ins that follow a sweep.
#pragma once

class Circuit;

// The present value of the running DC transfer curve's sweep; false with 0
// when none runs.
bool CKTcurrentSweepValue(Circuit* circuit, double* value);

// 0 without a current job; the time in a transient; the DC sweep's value in
// the DC, AC, noise and transfer-function analyses when one runs, else 0.
double devif_GetAnalysisValue(Circuit* circuit);
