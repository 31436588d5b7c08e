// Sizes the circuit's solution, right-hand-side and work vectors to its matrix.
#pragma once

class Circuit;

// Allocates the per-equation vectors for the solver's size n (n + 1 entries,
// entry 0 for ground, then `paddingRows` more: the rows that the partitioned
// load clears so that its write tables end on a cache line), the binary128
// pair in precision mode 2, and requests a new ordering for the first real and
// complex factorization. Returns 0.
int CKTsetupSolutionVectors(Circuit* circuit, int paddingRows);
