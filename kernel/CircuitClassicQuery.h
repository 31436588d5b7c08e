// The circuit's classic query by identifier, through which the classic options
// (identifiers below 10000) are read.
#pragma once

#include "kernel/device/IFparamValue.h"

class Circuit;

// Writes only the payload of `out` (32-bit items as integers) and returns 0
// for the fixed items 0 to 22: 0 the option "temp", 1 the circuit's gmin,
// 2 the diagonal gmin of the run statistics, 5 the option "method" (text),
// 9 the circuit's equation count; the run statistics' iteration and point
// counters 3 (current point), 4 and 7 (run), 8 (transient), 10 (first
// attempt), 11 (steps), 12 (accepted points); and their times 13 analysis,
// 14 transient, 15 load, 16 factor, 17 solve, 18 reorder, 19 transient factor,
// 20 transient solve, 22 initialisation. -1 for 6, 21 and every other
// identifier, and for the statistics items when the circuit has none.
int CKTclassicQuery(Circuit* circuit, int id, IFparamValue* out);
