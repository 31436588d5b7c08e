// Direct look-up of a line kind's row in a dispatch table: a constant array
// indexed by kind holds the position of the kind's last row, the row a search
// from the end would find.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Line kinds below this bound have rows of their own; the tables hold no others.
inline constexpr std::int32_t kRowKindBound = 128;

template <class Row, std::size_t N>
constexpr std::array<std::int8_t, kRowKindBound> lastRowOfKind(const std::array<Row, N>& rows) {
  static_assert(N < 128, "positions fit a signed byte");
  std::array<std::int8_t, kRowKindBound> position{};
  position.fill(-1);
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].kind < 0 || rows[i].kind >= kRowKindBound)
      throw "a line kind beyond the bound"; // fails the constant evaluation
    position[static_cast<std::size_t>(rows[i].kind)] = static_cast<std::int8_t>(i);
  }
  return position;
}

// The row of the kind; null when it has none.
template <class Row, std::size_t N>
const Row* rowOfKind(const std::array<Row, N>& rows, const std::array<std::int8_t, kRowKindBound>& position,
                     std::int32_t kind) {
  if (kind < 0 || kind >= kRowKindBound || position[static_cast<std::size_t>(kind)] < 0)
    return nullptr;
  return &rows[static_cast<std::size_t>(position[static_cast<std::size_t>(kind)])];
}
