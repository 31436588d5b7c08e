// The state file of the digital state machine: one row per data line, each
// a state number, the output codes of that state, the input codes that
// select the row and the next state; a continuation line adds a row of the
// state before it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct StateFileTable {
  int inWidth = 0;
  int outWidth = 0;
  std::vector<int> rowState;
  std::vector<int> rowNext;
  std::vector<std::uint8_t> outputCodes; // row x outWidth + k: strength x 3 + state
  std::vector<std::uint8_t> inputCodes;  // row x inWidth + j: 0, 1 or 2 (don't care)
  int rows() const { return static_cast<int>(rowState.size()); }
};

// Reads every row of `file` for inWidth inputs and outWidth outputs; false
// with the reason (naming the physical line) in `error`. A file without a
// row, and a continuation line before any full line, are read failures.
bool readStateFile(std::FILE* file, int inWidth, int outWidth, StateFileTable* table, std::string* error);
