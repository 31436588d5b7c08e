// Row preorder for modified-nodal-analysis matrices, whose voltage-source
// branch columns have no diagonal entry.
#pragma once

#include <cstdint>

#include "platform/support/YVector.h"

// perm[i] is the original row placed at row i. Each branch column c (exactly
// two entries, rows a and b, both columns a and b holding row c, no diagonal
// yet) swaps perm[c] with perm[a] if a is unmoved, else with perm[b].
YVector<int32_t> kluMnaPreorder(int32_t n, const YVector<int32_t>& columnStarts, const YVector<int32_t>& rowIndices);
