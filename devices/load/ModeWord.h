// The bits of the circuit's mode word, which every load pass rebuilds from the
// caller's LoadMode and which device code tests.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t modeTransient = 0x1;
inline constexpr std::uint32_t modeAc = 0x2;
inline constexpr std::uint32_t modeDcOp = 0x10;
inline constexpr std::uint32_t modeTransientOp = 0x20;
inline constexpr std::uint32_t modeDcSweep = 0x40;
inline constexpr std::uint32_t initFloat = 0x100;
inline constexpr std::uint32_t initJunction = 0x200;
inline constexpr std::uint32_t initFix = 0x400;
inline constexpr std::uint32_t initSmallSignal = 0x800;
inline constexpr std::uint32_t initTransient = 0x1000;
inline constexpr std::uint32_t initPredict = 0x2000;
inline constexpr std::uint32_t modeUseIc = 0x10000;
inline constexpr std::uint32_t modeSnapshotRestore = 0x20000;
