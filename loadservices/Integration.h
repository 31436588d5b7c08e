// Numerical integration of device charge states at the present time point,
// forward (charge to current) and inverse (current to charge), in the three
// state precisions, and the request to restart at first order.
#pragma once

#include "kernel/Precision.h"

class Circuit;

// Writes i0 = h + ag0 * q0 into the current slot of states[0] and h (the
// companion current source) through `history` when given. 0, or E_ORDER
// (nothing written) for an order outside 0 to 6.
int devif_Integrate(Circuit* circuit, int s, double* history);
int devif_IntegrateExt(Circuit* circuit, int s, Real80* history);
int devif_IntegrateQuad(Circuit* circuit, int s, Quad* history);

// Recovers q0 from the current already in states[0]; E_ORDER for a
// trapezoidal order other than 1 and 2, E_METHOD for an unknown method.
int devif_InverseIntegrate(Circuit* circuit, int s);
int devif_InverseIntegrateExt(Circuit* circuit, int s);
int devif_InverseIntegrateQuad(Circuit* circuit, int s);

// The next load pass integrates at order 1.
void devif_ResetOrder(Circuit* circuit);

// The state types the three precisions keep: double, Real80 and Quad.
template <class State>
int integrateState(Circuit* circuit, int s, State* history);
template <class State>
int inverseIntegrateState(Circuit* circuit, int s);
