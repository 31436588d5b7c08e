// The integration coefficients of the present time step: trapezoidal orders
// 1 and 2 and the variable-step Gear formulas of orders 1 to 6.
#pragma once

class Circuit;

// Fills the circuit's integCoeffs from its method, order, timeStep and
// previousSteps (entry 0 is the new step): 0, 27 for an unsupported order,
// 28 for an unsupported method; the coefficients stay as they were on failure.
int CKTcomputeIntegCoeffs(Circuit* circuit);
