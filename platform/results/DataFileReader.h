// Reading back the data files that result groups are written to (the binary
// raw format of RawFile.h): the header's names and counts and every point's
// values. The files come from users, so every count is checked against the
// bytes there are; a file that is not exactly one whole plot is refused with
// the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/YString.h"

struct DataFileVariable {
  YString name;
  std::int32_t physType = 0;
};

struct DataFileContents {
  YString title;
  YString plotName;
  bool isComplex = false; // every variable has a real and an imaginary part
  bool stepped = false;   // the steps of a multi-step group, one after another
  std::vector<DataFileVariable> variables;
  std::size_t pointCount = 0;
  // Point after point, in each point the variables in order: one value
  // each, or two (real, imaginary) in a complex file.
  std::vector<double> values;

  std::size_t pointWidth() const { return variables.size() * (isComplex ? 2 : 1); }
};

// False, with the reason in `error`, when the bytes are not one data file.
bool vec_ParseDataFile(std::string_view bytes, DataFileContents& contents, std::string& error);
// The same for the file at `path`; also false when it cannot be read.
bool vec_ReadDataFile(const YString& path, DataFileContents& contents, std::string& error);
