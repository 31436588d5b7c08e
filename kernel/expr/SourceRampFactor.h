// The source ramp of the pseudo-transient start-up: the factor by which
// independent sources are scaled while the operating point is approached.
#pragma once

class Circuit;

// 1 unless the circuit is in the pseudo-transient start-up; then the circuit
// time divided by option "ptaRampTime", at most 1.
double CKTsourceRampFactor(const Circuit* circuit);
// The same factor as a host service.
double devif_GetPtaRampFactor(const Circuit* circuit);
