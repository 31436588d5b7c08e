// The seeded generator and the secure random source.
#include "platform/support/Random.h"

#include <sys/random.h>

std::int32_t sp_Random(std::uint32_t state[2]) {
  // A 64-bit linear congruential step over the two words; the top 31 bits are returned.
  std::uint64_t x = (static_cast<std::uint64_t>(state[0]) << 32) | state[1];
  x = x * 6364136223846793005ULL + 1442695040888963407ULL;
  state[0] = static_cast<std::uint32_t>(x >> 32);
  state[1] = static_cast<std::uint32_t>(x);
  return static_cast<std::int32_t>(x >> 33);
}

std::uint32_t sp_SecureRandom32() {
  std::uint32_t value = 0;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  while (filled < sizeof value) {
    const ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
    if (got > 0)
      filled += static_cast<std::size_t>(got);
  }
  return value;
}
