// A plot's rows written from whole vectors, one per variable, rather than
// from the group's blocks of points: the way for values that did not arrive
// as whole points (the plots of vectors with x values of their own, and
// groups whose vectors got values apart from their points).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/results/RawHeader.h"
#include "platform/results/RawRows.h"

// Hands out `points` rows of the variables, whose values are `values` (one
// list per variable): a real variable of a complex plot takes a zero
// imaginary part, values a vector lacks are zeros.
void writeRowsFromVectors(const RawTextSink& out, const std::vector<RawFileVariable>& variables,
                          const std::vector<std::vector<double>>& values, std::size_t points, bool complex);
