// The random numbers of real-time noise: a seeded generator with one cached
// Gaussian, kept per analysis thread so that parallel runs do not share it.
#pragma once

#include <cstdint>

// The generator restarts from {seed, 0} and the cached Gaussian is dropped.
void CKTseedRealTimeNoise(int seed);
// A standard Gaussian by the polar method; the pair's second value is cached.
double rtnGaussian();
// Integers in [0, 2^31) from the generator.
std::int32_t rtnRandomInteger();
