// The distribution functions of the HSPICE dialect rewritten into
// expressions over the simulator's gauss() and unif().
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "reader/values/ParamValueScan.h"
#include "platform/support/EngNumber.h"
#include "platform/support/PrintfArg.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isOperator(char c) { return c != '\0' && std::strchr("+-*/^%<>=!&|?:", c); }

// Whether the text at `p` begins an operand: not a binary operator, a
// closing bracket or a separator. A sign begins one only when it is joined
// to what follows ("1k -100" is two words, "1k - 100" one expression).
bool beginsOperand(const char* p) {
  if (*p == '+' || *p == '-')
    return p[1] != '\0' && !isBlank(p[1]);
  return *p != '\0' && !isOperator(*p) && *p != ')' && *p != ',';
}

// A lone '=' (not part of "==", "<=", ">=" or "!=") at `p`, after `word`.
bool isLoneEquals(const char* p, const std::string& word) {
  return *p == '=' && p[1] != '=' && (word.empty() || !std::strchr("=<>!", word.back()));
}

// The arguments of the parenthesised list at the cursor, read as the
// expression reader reads the arguments of a call: split at the commas
// outside inner parentheses and quotes, so that an argument may itself be a
// parenthesised expression or a call. At the list's own level a blank
// between two operands separates arguments too ("agauss(1k 100 3)"). The
// list ends at its ')', at a lone '=' or at the end of the text; empty
// arguments are dropped.
std::vector<std::string> readArguments(const char*& cursor) {
  std::vector<std::string> arguments;
  std::string word;
  const auto endWord = [&] {
    while (!word.empty() && isBlank(word.back()))
      word.pop_back();
    if (!word.empty())
      arguments.push_back(word);
    word.clear();
  };
  while (isBlank(*cursor))
    ++cursor;
  if (*cursor == '(')
    ++cursor;
  int depth = 0;
  while (*cursor) {
    const char c = *cursor;
    if (c == '"' || c == '\'') {
      word += *cursor++;
      while (*cursor && *cursor != c)
        word += *cursor++;
      if (*cursor)
        word += *cursor++;
      continue;
    }
    if (depth == 0) {
      if (c == ')' || isLoneEquals(cursor, word)) {
        ++cursor;
        break;
      }
      if (c == ',') {
        endWord();
        ++cursor;
        continue;
      }
      if (isBlank(c)) {
        while (isBlank(*cursor))
          ++cursor;
        if (!word.empty() && !isOperator(word.back()) && word.back() != '(' && beginsOperand(cursor))
          endWord();
        else if (!word.empty())
          word += ' ';
        continue;
      }
    }
    if (c == '(')
      ++depth;
    else if (c == ')')
      --depth;
    word += *cursor++;
  }
  endWord();
  while (isBlank(*cursor) || *cursor == ',')
    ++cursor;
  return arguments;
}

// An argument that begins with a number too large for a double (1e400).
bool beginsWithInfiniteNumber(const std::string& argument) {
  const char* end = nullptr;
  const double value = sp_ConvertEngToReal(argument.c_str(), &end);
  return end != argument.c_str() && !std::isfinite(value);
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
  else if (std::any_of(a.begin(), a.end(), beginsWithInfiniteNumber))
    result = distributionNotFinite;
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
