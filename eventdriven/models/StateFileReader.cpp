// Reads the state file into a table of rows.
#include "eventdriven/models/StateFileReader.h"

#include <cmath>
#include <limits>

#include "eventdriven/models/DigitalFileText.h"

namespace {

// A state number: the scaled value truncated toward zero; a token that is
// not a number gives 0, and one out of the range of int its nearest end.
int stateNumber(const std::string& token) {
  double value = 0.0;
  cnvSpiceValue(token.c_str(), &value);
  if (std::isnan(value))
    return 0;
  constexpr double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
  return static_cast<int>(std::trunc(std::fmax(lowest, std::fmin(highest, value))));
}

int inputCode(const std::string& token) {
  if (token == "0")
    return 0;
  if (token == "1")
    return 1;
  if (token == "x" || token == "X")
    return 2;
  return -1;
}

std::string atLine(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

} // namespace

bool readStateFile(std::FILE* file, int inWidth, int outWidth, StateFileTable* table, std::string* error) {
  *table = StateFileTable{};
  table->inWidth = inWidth;
  table->outWidth = outWidth;
  const std::size_t fullCount = static_cast<std::size_t>(inWidth) + static_cast<std::size_t>(outWidth) + 3;
  const std::size_t continuationCount = static_cast<std::size_t>(inWidth) + 2;
  std::string line;
  for (int number = 1; readWholeLine(file, &line); ++number) {
    if (isSkippedLine(line))
      continue;
    const std::vector<std::string> tokens = digitalFileTokens(line);
    std::size_t t = 0;
    if (tokens.size() == fullCount) {
      table->rowState.push_back(stateNumber(tokens[t++]));
      for (int k = 0; k < outWidth; ++k, ++t) {
        const int code = digitalValueCode(tokens[t]);
        if (code < 0) {
          *error = atLine(number, "unknown output value '" + tokens[t] + "'");
          return false;
        }
        table->outputCodes.push_back(static_cast<std::uint8_t>(code));
      }
    } else if (tokens.size() == continuationCount) {
      if (table->rowState.empty()) {
        *error = atLine(number, "a continuation line comes before any state's full line");
        return false;
      }
      table->rowState.push_back(table->rowState.back());
      // A continuation row drives nothing of its own: the state's outputs
      // are those of its first row.
      table->outputCodes.insert(table->outputCodes.end(), static_cast<std::size_t>(outWidth), 0);
    } else {
      *error = atLine(number, std::to_string(tokens.size()) + " fields, expected " + std::to_string(fullCount) +
                                  " (a full line) or " + std::to_string(continuationCount) + " (a continuation line)");
      return false;
    }
    for (int j = 0; j < inWidth; ++j, ++t) {
      const int code = inputCode(tokens[t]);
      if (code < 0) {
        *error = atLine(number, "unknown input value '" + tokens[t] + "'");
        return false;
      }
      table->inputCodes.push_back(static_cast<std::uint8_t>(code));
    }
    ++t; // the separator, whose text is not checked
    table->rowNext.push_back(stateNumber(tokens[t]));
  }
  if (std::ferror(file)) {
    *error = "the file cannot be read";
    return false;
  }
  if (table->rowState.empty()) {
    *error = "the file holds no state";
    return false;
  }
  return true;
}
