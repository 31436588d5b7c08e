// Splitting of user function definitions.
#include <string>

#include "reader/analysis/FuncDefinition.h"

namespace {

// Splits a function definition in one left-to-right scan into name, argument text and body, with
// one index carried from part to part. The outputs are filled as the scan goes, so a failing
// status can leave some of them set. For "f(x) = {x*2}" they are "f", "x" and "x*2".
bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

int parseFuncDefinition(const YString& text, YString& name, YString& arguments, YString& body, bool& hasArguments) {
  const std::string& t = text.str();
  std::size_t i = 0;
  while (i < t.size() && isBlank(t[i]))
    ++i;
  const std::size_t nameStart = i;
  while (i < t.size() && t[i] != '(' && t[i] != '{')
    ++i;
  std::size_t nameEnd = i;
  while (nameEnd > nameStart && isBlank(t[nameEnd - 1]))
    --nameEnd;
  name = YString(t.substr(nameStart, nameEnd - nameStart));
  hasArguments = false;
  arguments = YString();
  body = YString();
  if (i < t.size() && t[i] == '(') {
    hasArguments = true;
    const std::size_t close = t.find(')', i + 1);
    arguments = YString(t.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1));
    if (close == std::string::npos)
      return funcDefinitionBadArguments;
    i = close + 1;
  }
  while (i < t.size() && (isBlank(t[i]) || t[i] == '='))
    ++i;
  const bool braces = i < t.size() && t[i] == '{';
  if (braces)
    ++i;
  const std::size_t close = t.find('}', i);
  body = YString(t.substr(i, close == std::string::npos ? std::string::npos : close - i));
  const bool endedAtBrace = close != std::string::npos;
  // Braces come as a pair or not at all: "{x*2" and "x*2}" both fail, while a bare "x*2" runs to
  // the end of the text.
  if (body.isEmpty() || braces != endedAtBrace)
    return funcDefinitionBadBody;
  return funcDefinitionGood;
}
