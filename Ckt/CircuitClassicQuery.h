// The circuit's classic query by identifier, through which the classic options
// (identifiers below 10000) are read.
#pragma once

#include "devices/IFparamValue.h"

class Circuit;

// Writes only the payload of `out`. 0 when the identifier is answered: 0 the
// option "temp" (real), 1 the circuit's gmin (real), 5 the option "method"
// (text); -1 for any other identifier.
int CKTclassicQuery(Circuit* circuit, int id, IFparamValue* out);
