// The small-signal steps shared by the AC, noise and transfer-function
// analyses: the frequency rule, and the load, factorisation and solve of the
// complex system linearised at the operating point.
#pragma once

class Circuit;

// Sets the circuit's angular frequency to 2 pi f.
void CKTsetFrequency(Circuit* circuit, double f);
// 1 / omega, limited in magnitude to 1 / option "invOmegaMin" (positive at omega = 0).
double CKTinverseOmega(const Circuit* circuit);
// Loads the complex system in AC mode and factors it; a singular
// refactorisation reloads and reorders once. The mode word is restored.
// 0, 25 (singular after the reorder) or the load's error.
int CKTacLoadFactor(Circuit* circuit);
// Solves the factored system; the solution is left in the real and imaginary
// right-hand sides, ground cleared.
int CKTacSolve(Circuit* circuit);
int CKTacLoadFactorSolve(Circuit* circuit);
