// Telling an instance about a coupling that adds to its states: the mutual
// inductance registers its flux states with the two inductors it couples.
#pragma once

class Circuit;
struct DEVinstance;

// Hands the three state indices (double, 80-bit and binary128 layout) to the
// instance's device when it has the coupling operation; always 0.
int CKTaddCoupling(Circuit* circuit, DEVinstance* instance, int stateIndex, int extendedStateIndex, int quadStateIndex);
