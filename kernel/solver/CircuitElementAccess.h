// How devices and the set-up code reach the cells of a circuit's matrix: the
// circuit-level element lookups over the circuit's solver.
#pragma once

#include "kernel/Precision.h"

class Circuit;

// Records the device type as the element's creator, then returns the solver's
// cell for (row, column), created when missing; a sink cell for ground. A null
// cell for a real element is recorded as an internal error of the circuit, so
// that its setup fails before any device stamps through it.
Real80* devif_MakeElement(Circuit* circuit, int row, int column, int keepOutOfDc, const char* deviceTypeName);

// The binary128 cell of an existing element; null when the solver keeps no
// binary128 values or the element does not exist.
Quad* CKTgetQuadElement(Circuit* circuit, int row, int column);
