// The distribution functions of the HSPICE dialect rewritten into
// expressions over the simulator's gauss() and unif().
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "reader/values/ParamValueScan.h"
#include "platform/support/EngNumber.h"
#include "platform/support/PrintfArg.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The arguments of a parenthesised list at the cursor, words split at blanks
// and the breaks "(),="; the list ends at ')', '=' or a second '('.
std::vector<std::string> readArguments(const char*& cursor) {
  std::vector<std::string> arguments;
  bool opened = false;
  while (*cursor) {
    while (isBlank(*cursor))
      ++cursor;
    const char c = *cursor;
    if (c == '(') {
      ++cursor;
      if (opened)
        break;
      opened = true;
      continue;
    }
    if (c == ')' || c == '=') {
      ++cursor;
      break;
    }
    if (c == ',') {
      ++cursor;
      continue;
    }
    std::string word;
    while (*cursor && !isBlank(*cursor) && !std::strchr("(),=", *cursor)) {
      if (*cursor == '"' || *cursor == '\'') {
        const char quote = *cursor;
        word += *cursor++;
        while (*cursor && *cursor != quote)
          word += *cursor++;
        if (*cursor)
          word += *cursor++;
      } else {
        word += *cursor++;
      }
    }
    arguments.push_back(word);
  }
  while (isBlank(*cursor) || *cursor == ',')
    ++cursor;
  return arguments;
}

} // namespace

int rewriteDistributionFunction(const char*& cursor, YString& text) {
  const bool gaussian = text.equalsNoCase("AGAUSS") || text.equalsNoCase("GAUSS");
  const bool absolute = text.equalsNoCase("AGAUSS") || text.equalsNoCase("AUNIF");
  std::vector<std::string> a = readArguments(cursor);
  const std::size_t expected = gaussian ? 4 : 3;
  int result = distributionOk;
  if (a.size() == expected && sp_ConvertEngToReal(a.back().c_str()) != 1.0)
    result = distributionMultiplier;
  if (a.size() > expected || a.size() < 2)
    result = gaussian ? distributionGaussCount : distributionUniformCount;
  if (gaussian && a.size() == 2)
    a.push_back("3.0");
  a.resize(std::max<std::size_t>(a.size(), 3));
  if (gaussian && absolute)
    text = PrintfBuf::printf("(%s)+(%s)/(%s)*(gauss(3)-1)", {a[0], a[1], a[2]});
  else if (gaussian)
    text = PrintfBuf::printf("(%s)+3*(%s)/(%s)*(gauss(%s)-1)", {a[0], a[0], a[2], a[1]});
  else if (absolute)
    text = PrintfBuf::printf("(%s)+(%s)*(unif(1)-1)", {a[0], a[1]});
  else
    text = PrintfBuf::printf("(%s)+(%s)*(unif(%s)-1)", {a[0], a[0], a[1]});
  return result;
}
