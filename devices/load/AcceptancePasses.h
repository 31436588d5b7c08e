// The passes that let every device type take an accepted solution, merging
// the pause and finish requests of the types by priority.
#pragma once

class Circuit;

// At an accepted transient time point: 0, a request (1, 67, 68), 34 after an
// exception, or the first device error.
int CKTaccept(Circuit* circuit, bool finalPoint);

// After an operating point (flag true) or a DC transfer-curve point (false).
int CKTacceptOp(Circuit* circuit, bool operatingPoint);

// The stronger of two acceptance results: any error outranks the requests,
// which rank 68 over 67 over 1.
int CKTmergeAcceptResult(int current, int next);
