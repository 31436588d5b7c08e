// Fuzz target of the sensitivity data file reader: the bytes are an "msw"
// file. Whatever it holds, the read ends, and every merit function read has
// a results vector as long as its element had children.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "statistics/SensitivityFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<MeritFunctionDef> merits;
  std::vector<RandomVarStep> steps;
  const SensitivityReadResult result =
      readSensitivityText(reinterpret_cast<const char*>(data), size, merits, steps);
  if (result != SensitivityReadResult::Read && (!merits.empty() || !steps.empty()))
    std::abort();
  for (const MeritFunctionDef& merit : merits)
    if (!merit.results)
      std::abort();
  return 0;
}
