// Bits of the circuit's matrix flag word that the Newton iteration and the
// operating-point strategies read and set.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kReorderRequested = 0x1; // order and factor at the next factorisation
inline constexpr std::uint32_t kComplexReorderRequested = 0x2; // the next complex factorisation reorders
inline constexpr std::uint32_t kVectorsPending = 0x4;   // the vectors are bound at the next iteration
inline constexpr std::uint32_t kPreOrdered = 0x100;     // the solver's pre-ordering has run
