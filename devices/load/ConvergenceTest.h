// The device convergence test pass of one Newton iteration.
#pragma once

struct ConvTestReport;
struct LoadMode;
class Circuit;

// 0 converged, 1 not converged, or the first device error.
int CKTconvTest(Circuit* circuit, ConvTestReport* report, const LoadMode& loadMode);
