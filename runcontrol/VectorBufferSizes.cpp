// The vectors' buffer sizes from the two user options.
#include "runcontrol/VectorBufferSizes.h"

#include <algorithm>
#include <limits>

#include "platform/support/EngNumber.h"
#include "platform/support/UserOptions.h"

namespace {

// 32 KB for one vector, 8 MB for all of them.
const MakeOption kLargest("MaxVectorBufferSize", UserOptionType::Int, "32768", 0, false, 0.0);
// This default and the one above are texts that byteOption parses. The total is 256 times the
// largest single buffer, so one process with up to 256 vectors gives each the full 32768 bytes.
const MakeOption kTotal("TotalVectorBufferSize", UserOptionType::Real, "8388608", 0, false, 0.0);

std::int64_t byteOption(const char* name) {
  // The limit lies just below 2^63, about 9.223e18, so the cast cannot overflow. A NaN fails the
  // comparison and reads as 0.
  const double value = sp_ConvertEngToReal(sp_GetStringOption(name).c_str());
  constexpr double kLimit = 9.2e18;
  return value > 0.0 ? static_cast<std::int64_t>(std::min(value, kLimit)) : 0;
}

constexpr std::uint64_t kValueBytes = sizeof(double);

} // namespace

std::int64_t largestVectorBufferBytes() { return byteOption("MaxVectorBufferSize"); }

std::int64_t totalVectorBufferBytes() { return byteOption("TotalVectorBufferSize"); }

std::uint32_t keptVectorBufferSize() {
  // The floor of one value keeps this result from falling below the lower bound of the clamp in
  // chooseVectorBufferSize, which would otherwise be undefined.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(static_cast<std::uint64_t>(largestVectorBufferBytes()),
                                                              kValueBytes, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t chooseVectorBufferSize(std::size_t vectorCount, int processCount) {
  const std::uint64_t largest = keptVectorBufferSize();
  const std::uint64_t values =
      static_cast<std::uint64_t>(totalVectorBufferBytes()) / kValueBytes / static_cast<std::uint64_t>(std::max(processCount, 1));
  // Dividing in whole values before multiplying keeps the share a multiple of 8 bytes: by default,
  // 1048576 values over 1000 vectors give 1048 values, or 8384 bytes.
  const std::uint64_t share = vectorCount > 0 ? values / vectorCount * kValueBytes : largest;
  return static_cast<std::uint32_t>(std::clamp(share, kValueBytes, largest));
}
