// The Monte Carlo generator's state.
#include "kernel/MonteCarloGenerator.h"

namespace {

thread_local std::uint32_t generatorWords[2] = {1, 0};

} // namespace

std::uint64_t CKTmcGetSeed() {
  return (static_cast<std::uint64_t>(generatorWords[1]) << 32) | generatorWords[0];
}

void CKTmcSetSeed(std::uint64_t seed) {
  generatorWords[0] = static_cast<std::uint32_t>(seed);
  generatorWords[1] = static_cast<std::uint32_t>(seed >> 32);
}
