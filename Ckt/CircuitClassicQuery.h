// The circuit's classic query by identifier, through which the classic options
// (identifiers below 10000) are read.
#pragma once

#include "devices/IFparamValue.h"

class Circuit;

// Writes only the payload of `out` and returns 0 for: 0 the option "temp"
// (real), 1 the circuit's gmin (real), 2 the diagonal gmin of the run
// statistics (real), 3 the iterations of the current point and 4 (and 7) the
// iterations of the run (integers), 5 the option "method" (text). -1 for any
// other identifier, and for the statistics items before statistics exist.
int CKTclassicQuery(Circuit* circuit, int id, IFparamValue* out);
