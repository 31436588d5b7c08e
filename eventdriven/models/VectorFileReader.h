// The vector file of the digital source: per data line a time, strictly
// increasing, and the value of every output from that time on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct VectorFileTable {
  int outWidth = 0;
  std::vector<double> times;
  std::vector<std::uint8_t> codes; // row x outWidth + k: strength x 3 + state
  int rows() const { return static_cast<int>(times.size()); }
};

// The code (strength x 3 + state) of a value token: the two-letter names,
// "0", "1", "U", "X" and the "X" spellings of unknown, without regard to
// case; -1 for any other text.
int vectorValueCode(std::string_view token);

// Reads every data line of `file` for outWidth outputs; false with one of
// the four detail texts (naming the physical line) in `detail`.
bool readVectorFile(std::FILE* file, int outWidth, VectorFileTable* table, std::string* detail);
