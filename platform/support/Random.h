// Random numbers: a small seeded generator over a two-word state, and the
// operating system's secure random source for unseeded values.
#pragma once

#include <cstdint>

// The next integer in [0, 2^31) of the generator whose state is the two words.
std::int32_t sp_Random(std::uint32_t state[2]);

// 32 random bits from the operating system's secure source.
std::uint32_t sp_SecureRandom32();
