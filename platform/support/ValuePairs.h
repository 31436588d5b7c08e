// Reading a text file of value pairs (time and value of a piecewise-linear
// waveform): numbers in engineering notation separated by blanks, commas,
// semicolons or parentheses; lines that begin with "*" are comments.
#pragma once

#include <cstdio>
#include <vector>

enum ValuePairStatus {
  ValuePairsOk = 0,
  ValuePairsNotANumber = 1, // a word that does not begin with a number
  ValuePairsOddCount = 2,   // the last pair lacks its value
  ValuePairsReadError = 3,
};

// Appends every number of the file to `values`; a status other than
// ValuePairsOk leaves `values` empty.
int sp_ReadValuePairs(std::FILE* file, std::vector<double>* values);
