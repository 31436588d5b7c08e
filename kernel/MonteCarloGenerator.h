// The Monte Carlo random generator: its state (two 32-bit words) read and set
// as one 64-bit seed, the upper half the second word, the lower half the
// first; and the draws made from it. Each run thread has a generator of its
// own.
#pragma once

#include <cstdint>

// Both drop a Gaussian value waiting in the cache, so that a run started
// again from a recorded seed draws the same sequence.
std::uint64_t CKTmcGetSeed();
void CKTmcSetSeed(std::uint64_t seed);

// A uniform number in [-1, 1).
double CKTmcUniform();
// +1 or -1, each with probability 1/2.
double CKTmcSign();
// A standard normal number (polar method; the second value of each pair
// waits in the cache for the next call).
double CKTmcNextGauss();
// A standard normal number divided by `sigmas` and restricted to [-1, 1]
// (draws outside are thrown away). NaN when `sigmas` is not above 0 or so
// small that no draw could ever fall inside.
double CKTmcTruncatedGauss(double sigmas);
