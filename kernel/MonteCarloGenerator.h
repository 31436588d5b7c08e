// The state of the Monte Carlo random generator (two 32-bit words) read and
// set as one 64-bit seed: the upper half is the second word, the lower half
// the first. Each run thread has a generator of its own.
#pragma once

#include <cstdint>

std::uint64_t CKTmcGetSeed();
void CKTmcSetSeed(std::uint64_t seed);
