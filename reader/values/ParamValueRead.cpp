// Typed reading of option and analysis parameter values.
#include "reader/values/ParamValueRead.h"

#include <string>
#include <vector>

#include "kernel/CktSymbolTable.h"
#include "reader/line/NetlistLine.h"
#include "reader/models/LoadPath.h"
#include "reader/values/ValueText.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/EngNumber.h"
#include "platform/support/Tokenizer.h"

namespace {

constexpr const char* kDelimiters = " =(),\t";

constexpr const char* kQuotePairs = "{}''\"\"";
constexpr const char* kTextQuotePairs = "''\"\"";

// The text inside a token that is one quote group (opened and closed by one
// of the pairs); else the token itself.
std::string insideQuotes(const std::string& token, const char* pairs) {
  for (const char* pair = pairs; *pair; pair += 2)
    if (token.size() >= 2 && token.front() == pair[0] && token.back() == pair[1])
      return token.substr(1, token.size() - 2);
  return token;
}

bool isDelimiter(char c) { return c == ' ' || c == '=' || c == '(' || c == ')' || c == ',' || c == '\t'; }

const char* intern(CktSymbolTable* symbols, const YString& text) {
  return symbols ? symbols->get(text) : nullptr;
}

// The file the line was read from, against whose folder relative names go.
YString sourceFileOf(const NetlistLine& line) { return line.fullPath.isEmpty() ? line.fileName : line.fullPath; }

// A token at the value delimiters where '[' and ']' stand alone; `bracket`
// tells which bracket the token was (0 for none).
YString readBracketToken(const char*& cursor, char& bracket) {
  bracket = 0;
  while (isDelimiter(*cursor))
    ++cursor;
  if (*cursor == '[' || *cursor == ']') {
    bracket = *cursor++;
    return YString();
  }
  const char* start = cursor;
  while (*cursor && !isDelimiter(*cursor) && *cursor != '[' && *cursor != ']')
    ++cursor;
  return YString(std::string(start, cursor));
}

// The number at the start of the token; false when nothing could be read.
bool readReal(const YString& token, double& value) {
  const char* end = nullptr;
  value = sp_ConvertEngToReal(token.c_str(), &end);
  return end != token.c_str();
}

// Skips the delimiters; true, past the bracket, when a list in brackets or
// parentheses opens there, with `close` the character that ends it.
bool openList(const char*& cursor, char& close) {
  while (isDelimiter(*cursor) && *cursor != '(')
    ++cursor;
  if (*cursor != '[' && *cursor != '(')
    return false;
  close = *cursor == '[' ? ']' : ')';
  ++cursor;
  return true;
}

// The items of a list opened by openList, up to its closing character: false
// when the list does not close.
bool readListItems(const char*& cursor, char close, std::vector<YString>& items) {
  for (;;) {
    while (*cursor == ' ' || *cursor == ',' || *cursor == '\t' || *cursor == '=')
      ++cursor;
    if (*cursor == close) {
      ++cursor;
      return true;
    }
    const char* start = cursor;
    while (*cursor && *cursor != close && *cursor != ' ' && *cursor != ',' && *cursor != '\t')
      ++cursor;
    if (cursor == start)
      return false;
    items.emplace_back(std::string(start, cursor));
  }
}

int readRealVector(const char*& cursor, IFparamValue& value) {
  std::vector<double> numbers;
  const char* listStart = cursor;
  char close = 0;
  if (openList(cursor, close) && close == ']') {
    std::vector<YString> items;
    if (!readListItems(cursor, close, items))
      return paramReadMalformed;
    for (const YString& item : items) {
      double number = 0;
      if (!readReal(item, number))
        return paramReadMalformed;
      numbers.push_back(number);
    }
  } else {
    cursor = listStart;
    for (;;) {
      const char* save = cursor;
      const YString token = sp_GetToken(cursor, kDelimiters);
      double number = 0;
      if (token.isEmpty())
        break;
      if (!readReal(token, number)) {
        cursor = save;
        break;
      }
      numbers.push_back(number);
    }
  }
  if (numbers.empty())
    return paramReadMalformed;
  RefArray<double> vector(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i)
    vector[i] = numbers[i];
  value.setRealVector(vector);
  return paramReadOk;
}

int readStringVector(CktSymbolTable* symbols, const char*& cursor, IFparamValue& value) {
  std::vector<const char*> strings;
  const char* listStart = cursor;
  char close = 0;
  if (openList(cursor, close)) {
    std::vector<YString> items;
    if (!readListItems(cursor, close, items))
      return paramReadMalformed;
    for (const YString& item : items)
      strings.push_back(intern(symbols, item));
  } else {
    cursor = listStart;
    char bracket = 0;
    for (;;) {
      const YString token = readBracketToken(cursor, bracket);
      if (bracket == ']' || (token.isEmpty() && bracket == 0))
        break;
      if (!token.isEmpty())
        strings.push_back(intern(symbols, token));
    }
  }
  RefArray<char*> vector(strings.size());
  for (std::size_t i = 0; i < strings.size(); ++i)
    vector[i] = const_cast<char*>(strings[i]);
  value.setStringVector(vector);
  return paramReadOk;
}

} // namespace

int flagWordValue(const YString& token) {
  if (token.equalsNoCase("true") || token.equalsNoCase("on"))
    return 1;
  if (token.equalsNoCase("false") || token.equalsNoCase("off"))
    return 0;
  return -1;
}

int readScalarValue(CktSymbolTable* symbols, const YString& token, IFparamValue& value, const IFparamInfo& descriptor,
                    const NetlistLine& line, bool& notConsumed) {
  notConsumed = false;
  const int valueType = descriptor.valueType();
  if (token.isEmpty()) {
    if (valueType != IF_FLAG)
      return paramReadNoValue;
    value.setInteger(1);
    return paramReadOk;
  }
  if (descriptor.isReal()) {
    double number = 0;
    if (!readReal(token, number))
      return paramReadMalformed;
    value.setReal(number);
    return paramReadOk;
  }
  switch (valueType) {
  case IF_INTEGER: {
    double number = 0;
    int whole = 0;
    if (!isNumberStart(token[0]) || !readReal(token, number))
      return paramReadMalformed;
    if (!wholeIntegerOf(number, whole))
      return paramReadOutOfRange;
    value.setInteger(whole);
    return paramReadOk;
  }
  case IF_FLAG: {
    const int given = flagWordValue(token);
    value.setInteger(given < 0 ? 1 : given);
    notConsumed = given < 0;
    return paramReadOk;
  }
  case IF_STRING:
  case 0x40: {
    YString text = token;
    if (descriptor.type & IF_SCRIPT) {
      const YString resolved = resolveNetlistPath(YString(withoutQuotes(text.str())), sourceFileOf(line));
      text = resolved.isEmpty() ? token : resolved;
    }
    value.setString(intern(symbols, text));
    return paramReadOk;
  }
  default:
    return paramReadBadKind;
  }
}

int readParamValue(CktSymbolTable* symbols, const char*& cursor, const NetlistLine& line, IFparamValue& value,
                   const IFparamInfo& descriptor) {
  switch (descriptor.valueType()) {
  case IF_REALVEC:
    return readRealVector(cursor, value);
  case IF_STRINGVEC:
    return readStringVector(symbols, cursor, value);
  default:
    break;
  }
  const char* save = cursor;
  // A text in quotes is one value, delimiters and all, without its quotes;
  // a script text also in braces, and only with blanks in it: one without
  // is a file name, resolved as such.
  if (descriptor.valueType() == IF_STRING) {
    const bool script = (descriptor.type & IF_SCRIPT) != 0;
    const char* pairs = script ? kQuotePairs : kTextQuotePairs;
    const YString quoted = sp_GetQuotedToken(cursor, kDelimiters, pairs);
    if (const std::string inner = insideQuotes(quoted.str(), pairs);
        inner.size() + 2 == quoted.length() && (!script || inner.find_first_of(" \t") != std::string::npos)) {
      value.setString(intern(symbols, YString(inner)));
      return paramReadOk;
    }
    cursor = save;
  }
  const YString token = sp_GetToken(cursor, kDelimiters);
  bool notConsumed = false;
  const int result = readScalarValue(symbols, token, value, descriptor, line, notConsumed);
  if (notConsumed)
    cursor = save;
  return result;
}
