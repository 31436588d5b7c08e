// Prime bucket counts for the hash table's growth.
#include "platform/support/YHashTable.h"

namespace {

bool isPrime(std::size_t n) {
  if (n < 2)
    return false;
  for (std::size_t d = 2; d * d <= n; ++d)
    if (n % d == 0)
      return false;
  return true;
}

} // namespace

std::size_t yhash_NextPrimeAbove(std::size_t n) {
  std::size_t candidate = n + 1;
  while (!isPrime(candidate))
    ++candidate;
  return candidate;
}
