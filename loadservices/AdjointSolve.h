// The adjoint complex solve of the noise and transfer-function analyses.
#pragma once

class Circuit;

// Solves the transposed factored complex system for +1 at posEquation and -1
// at negEquation; the transfer to the voltage between the two equations from a
// unit current at every node is left in rhs (real) and rhsImag (imaginary).
void CKTsolveAdjointAC(Circuit* circuit, int posEquation, int negEquation);
