// Row preorder for modified-nodal-analysis matrices: gives each voltage-source
// branch column a diagonal entry by swapping in one of its node rows.
#include "sparse/klu/KluMnaPreorder.h"

#include <utility>

YVector<int32_t> kluMnaPreorder(int32_t n, const YVector<int32_t>& starts, const YVector<int32_t>& rows) {
  YVector<int32_t> perm(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    perm[i] = i;
  auto holds = [&](int32_t column, int32_t row) {
    for (int32_t p = starts[column]; p < starts[column + 1]; ++p)
      if (rows[p] == row)
        return true;
    return false;
  };
  for (int32_t c = n - 1; c >= 0; --c) {
    if (starts[c + 1] - starts[c] != 2)
      continue;
    const int32_t a = rows[starts[c]], b = rows[starts[c] + 1];
    if (a == perm[c] || b == perm[c])
      continue;
    if (!holds(a, c) || !holds(b, c))
      continue;
    if (perm[a] == a)
      std::swap(perm[a], perm[c]);
    else if (perm[b] == b)
      std::swap(perm[b], perm[c]);
  }
  return perm;
}
