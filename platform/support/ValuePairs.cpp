// Value-pair file reader.
#include "platform/support/ValuePairs.h"

#include <cstring>
#include <string>

#include "platform/support/EngNumber.h"

namespace {

// Splits a file into lines and the lines into words, and appends the number at the start of each
// word to one flat list. sp_ReadValuePairs gathers a line, hands it to readLine, and tests for an
// even count only after the last line, so a pair may span lines.
bool isSeparator(char c) { return std::strchr(" \t\r\n,;()", c) != nullptr && c != '\0'; }

// Reads the numbers of one line; false at a word that is no number.
bool readLine(const std::string& line, std::vector<double>* values) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSeparator(line[i]))
      ++i;
    if (i >= line.size())
      break;
    std::size_t end = i;
    while (end < line.size() && !isSeparator(line[end]))
      ++end;
    const std::string word = line.substr(i, end - i);
    const char* stop = nullptr;
    const double value = sp_ConvertEngToReal(word.c_str(), &stop);
    // Refuses only a word from which nothing was converted; characters left after the number are
    // not checked.
    if (stop == word.c_str())
      return false;
    values->push_back(value);
    i = end;
  }
  return true;
}

} // namespace

int sp_ReadValuePairs(std::FILE* file, std::vector<double>* values) {
  values->clear();
  std::string line;
  int status = ValuePairsOk;
  for (int c = std::fgetc(file);; c = std::fgetc(file)) {
    if (c != EOF && c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // The star counts only in the first column; after a blank it is read as data.
    if ((line.empty() || line[0] != '*') && !readLine(line, values)) {
      status = ValuePairsNotANumber;
      break;
    }
    line.clear();
    // Tested after the pending line is read, so a last line without a line end still counts.
    if (c == EOF)
      break;
  }
  if (status == ValuePairsOk && std::ferror(file))
    status = ValuePairsReadError;
  if (status == ValuePairsOk && values->size() % 2 != 0)
    status = ValuePairsOddCount;
  if (status != ValuePairsOk)
    values->clear();
  return status;
}
