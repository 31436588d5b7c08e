// How the last values of a node that will not settle move: with a period of
// 2, 3, 4 or 6 iterations, at random, or unknown.
#pragma once

#include <string>
#include <vector>

// "2", "3", "4" or "6" for a periodic swing, "RANDOM" when no period
// dominates, "UNKNOWN" with fewer than 12 values or with no swing at all.
// Only the last 12 values count.
std::string classifyOscillation(const std::vector<double>& values);
