// The present value of the running analysis' independent variable, for
// devices and plug-ins that follow a sweep.
#pragma once

class Circuit;

// 0 without a current job; the time in a transient; the present point of the
// inner sweep in the DC, AC, noise and transfer-function analyses (the
// frequency in AC and noise), 0 when none runs.
double devif_GetAnalysisValue(Circuit* circuit);
