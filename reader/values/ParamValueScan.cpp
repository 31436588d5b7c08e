// Reading and classifying the tokens of one parameter value.
#include "reader/values/ParamValueScan.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "reader/targets/SimulatorObject.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/Tokenizer.h"

namespace {

// Splits value text into classified tokens and decides where one value stops and the next item of
// the line begins. scanParamValue picks a reader by the descriptor's value type; flags, numbers
// and vectors are built from classifyValueToken's tokens, while strings and whole expressions cut
// their text out directly. The caller's cursor and token list carry all the state. A reader that
// meets a token belonging to the next item moves the cursor back to where it stood before that
// token, so the next scan finds it again.
constexpr const char* kDelimiters = " =(),\t";

// The test for a null character comes first because strchr also finds the terminator of
// kDelimiters; without it, skipDelimiters would run past the end of the text.
bool isDelimiter(char c) { return c && std::strchr(kDelimiters, c); }

char closingQuote(char c) {
  switch (c) {
  case '{':
    return '}';
  case '"':
    return '"';
  case '\'':
    return '\'';
  default:
    return 0;
  }
}

// Skips delimiters; true when an '=' was among them.
bool skipDelimiters(const char*& cursor) {
  bool equals = false;
  for (; isDelimiter(*cursor); ++cursor)
    equals = equals || *cursor == '=';
  return equals;
}

// One token at the value delimiters with quote groups; a bracket ends it.
// Returns the character that ended the token.
char readGroupedToken(const char*& cursor, YString& text) {
  const char* start = cursor;
  // Delimiters and brackets inside a quote group stay in the token, so {a + b} is one token.
  // Groups don't nest: the first closing character ends one, and an unclosed group runs to the end
  // of the text.
  while (*cursor && !isDelimiter(*cursor) && *cursor != '[' && *cursor != ']') {
    if (const char close = closingQuote(*cursor)) {
      ++cursor;
      while (*cursor && *cursor != close)
        ++cursor;
      if (*cursor)
        ++cursor;
    } else {
      ++cursor;
    }
  }
  text = YString(std::string(start, static_cast<std::size_t>(cursor - start)));
  return *cursor;
}

bool isLetterStart(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up count as letters, so names in UTF-8 or other extended character sets read
  // as words, not numbers.
  return u >= 0x80 || std::isalpha(u) || c == '$' || c == '_';
}

bool isDistributionName(const YString& word) {
  for (const char* name : {"AGAUSS", "GAUSS", "UNIF", "AUNIF"})
    if (word.equalsNoCase(name))
      return true;
  return false;
}

// The text of a braced or quoted group without the outer pair.
YString unwrapped(const YString& text) {
  const std::string& s = text.str();
  if (s.size() >= 2 && closingQuote(s[0]) == s.back())
    return YString(s.substr(1, s.size() - 2));
  // Reached when the group is unclosed or other text follows it; only the opening character is
  // dropped. The text must not be empty.
  return YString(s.substr(1));
}

} // namespace

// Classification goes by the first character once brackets, quote groups and the flagged cases are
// sorted out; whatever remains is a pvNumber, so "-x" is one too. Except after a distribution
// name, the delimiters behind the token are consumed as well, which is how an '=' there is
// noticed.
void classifyValueToken(const char*& cursor, ParamValueToken& token, bool& equalsSeen, const ParamScanFlags& flags) {
  equalsSeen = false;
  token.refersToCircuit = false;
  skipDelimiters(cursor);
  if (!*cursor) {
    token.text = YString();
    token.kind = pvEnd;
    return;
  }
  const char* start = cursor;
  char ended = 0;
  // "+{n}" gives two tokens: "+", classed as pvNumber, then the expression n on the next call.
  if (flags.plusBrace && cursor[0] == '+' && cursor[1] == '{') {
    token.text = "+";
    ++cursor;
  } else {
    ended = readGroupedToken(cursor, token.text);
  }
  const std::string& text = token.text.str();
  // Delimiters and the end of the text are already dealt with, so only a bracket can leave the
  // token empty.
  if (text.empty()) {
    // A bracket standing alone.
    token.kind = ended == '[' ? pvVectorOpen : pvVectorClose;
    ++cursor;
  } else if (closingQuote(text[0])) {
    const bool quote = text[0] != '{';
    if (flags.quotedAsString && quote) {
      // Either quote style comes out in double quotes: 'abc' becomes "abc".
      token.text = YString("\"" + unwrapped(token.text).str() + "\"");
      token.kind = pvWord;
    } else {
      token.text = unwrapped(token.text);
      token.kind = pvExpression;
    }
  } else if (flags.distributionFunctions && isDistributionName(token.text)) {
    // The name counts as a function only when '(' follows, with blanks allowed between. That
    // parenthesis is itself a delimiter, so the usual skipping at the end would swallow it.
    const char* after = cursor;
    while (*after == ' ' || *after == '\t')
      ++after;
    token.kind = *after == '(' ? pvDistribution : pvWord;
    if (token.kind == pvDistribution)
      return; // the cursor stays just after the name, for the rewriting
  } else if (flags.unquotedExpressions && std::isalpha(static_cast<unsigned char>(text[0]))) {
    // Reads the token again from its start up to a blank, because the delimiter rules would have
    // cut max(a,b) down to max.
    cursor = start;
    while (*cursor && *cursor != ' ' && *cursor != '\t')
      ++cursor;
    token.text = YString(std::string(start, cursor));
    token.kind = pvExpression;
  } else if (isLetterStart(text[0])) {
    token.kind = pvWord;
  } else {
    token.kind = pvNumber;
  }
  equalsSeen = skipDelimiters(cursor);
}

// The view points into the caller's text and is valid only as long as that text. For "10k, 5" it
// returns "10k" and leaves the cursor on the 5; "2{x}" is refused because a quote group touches
// the number.
std::string_view readPlainNumberToken(const char*& cursor) {
  const char* start = cursor;
  skipDelimiters(start);
  const char* end = start;
  while (*end && !isDelimiter(*end) && *end != '[' && *end != ']' && !closingQuote(*end))
    ++end;
  if (end == start || closingQuote(*end) || isLetterStart(*start))
    return {};
  cursor = end;
  skipDelimiters(cursor);
  return {start, static_cast<std::size_t>(end - start)};
}

bool isSettableParamName(DeviceDatabaseInterface* devices, const YString& word, int typeIndex,
                         const IFparamInfo** descriptor, int textKind) {
  const IFparamInfo* found = nullptr;
  bool known = false;
  if (devices && textKind == ptDeviceLine)
    known = devices->instanceParamByName(word.c_str(), typeIndex, &found);
  else if (devices && textKind == ptModelLine)
    known = devices->modelParamByName(word.c_str(), typeIndex, &found);
  // Written even when the answer is false, and then possibly null; a true result guarantees a
  // descriptor.
  if (descriptor)
    *descriptor = found;
  return known && found && found->isSettable();
}

namespace {

ParamScanFlags noFlags() { return ParamScanFlags{}; }

bool scanFlag(const char*& cursor, ParamValueList& values) {
  const char* save = cursor;
  ParamValueToken token;
  bool equals = false;
  classifyValueToken(cursor, token, equals, noFlags());
  // Any other token, or the end of the text, means the flag was given by name alone: it becomes
  // "true" and the token is left for the next scan.
  if (!token.text.equalsNoCase("true") && !token.text.equalsNoCase("false")) {
    cursor = save;
    token.text = "true";
  }
  // A quoted 'false' arrives as pvExpression, so the kind is set to match the unquoted word.
  token.kind = pvWord;
  values.push_back(token);
  return true;
}

bool scanString(const char*& cursor, ParamValueList& values) {
  YString text = sp_GetQuotedToken(cursor, kDelimiters, "\"\"''");
  if (text.isEmpty())
    return false;
  values.push_back({text, pvWord, false});
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A character that may end a complete value of an expression: after it and
// blanks, a name starts no continuation, and the expression parser stops.
bool endsValue(char c) {
  // strchr would match a null character too; the text comes from a C string and holds none.
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_$.)]}\"'", c);
}

// The length of the unquoted expression at the start of `text`: up to a
// keyword assignment ("name=", not "==") that follows a complete value
// outside brackets and quotes, where the parser would stop reading, so
// that the keyword is read as the device's next parameter; else the whole
// text.
std::size_t unquotedExpressionLength(std::string_view text) {
  // With "a + b w=2", the blank after a is followed by '+', no name, and the blank after '+'
  // follows no complete value. The blank after b is followed by "w=", so the length is 5 and the
  // expression is "a + b".
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      quote = c == quote ? 0 : quote;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      // Held at zero so that a stray closing bracket can't hide a later assignment at the outer
      // level.
      depth = depth > 0 ? depth - 1 : 0;
    } else if (depth == 0 && isBlank(c) && i > 0 && endsValue(text[i - 1])) {
      std::size_t at = i;
      while (at < text.size() && isBlank(text[at]))
        ++at;
      if (at == text.size() || !isLetterStart(text[at]))
        continue;
      while (at < text.size() && (isLetterStart(text[at]) || std::isdigit(static_cast<unsigned char>(text[at]))))
        ++at;
      while (at < text.size() && isBlank(text[at]))
        ++at;
      if (at < text.size() && text[at] == '=' && (at + 1 == text.size() || text[at + 1] != '='))
        return i;
    }
  }
  return text.size();
}

bool scanWholeExpression(const char*& cursor, ParamValueList& values, bool positional) {
  // A positional value may be left out: a token followed by '=' is then the next parameter's name,
  // and nothing is consumed.
  if (positional) {
    const char* save = cursor;
    ParamValueToken peek;
    bool equals = false;
    classifyValueToken(cursor, peek, equals, noFlags());
    cursor = save;
    if (equals)
      return false;
  }
  // Only blanks and '=' are skipped; an opening parenthesis belongs to the expression, as in
  // "(a+b)*2".
  while (*cursor == ' ' || *cursor == '\t' || *cursor == '=')
    ++cursor;
  if (!*cursor)
    return false;
  std::string text;
  if (const char close = closingQuote(*cursor)) {
    const char* start = ++cursor;
    while (*cursor && *cursor != close)
      ++cursor;
    text.assign(start, cursor);
    if (*cursor)
      ++cursor;
  } else {
    text.assign(cursor, unquotedExpressionLength(cursor));
    cursor += text.size();
  }
  values.push_back({YString(std::move(text)), pvNumber, false});
  return true;
}

bool scanStringVector(const char*& cursor, ParamValueList& values) {
  ParamScanFlags flags;
  flags.plusBrace = true;
  flags.quotedAsString = true;
  for (bool first = true;; first = false) {
    const char* save = cursor;
    ParamValueToken token;
    bool equals = false;
    classifyValueToken(cursor, token, equals, flags);
    // An opening bracket is accepted only as the first token; a later one ends the vector and is
    // left unread. Without brackets the vector takes everything up to the end of the text, names
    // followed by '=' included.
    if (first && token.kind == pvVectorOpen)
      continue;
    if (token.kind != pvWord && token.kind != pvExpression && token.kind != pvNumber) {
      if (token.kind != pvVectorClose)
        cursor = save;
      break;
    }
    values.push_back(token);
  }
  return !values.empty();
}

} // namespace

// The list must be empty on entry, since its being non-empty is what reports that something was
// read. distributionResult is set only when a distribution function is met, so the caller has to
// initialise it.
bool scanParamValue(DeviceDatabaseInterface* devices, const char*& cursor, ParamValueList& values,
                    const ParamTarget& target, const ParamScanFlags& flags, int& distributionResult) {
  const int type = target.descriptor ? target.descriptor->type : IF_REAL;
  const int valueType = type & IF_VALUETYPE_MASK;
  if (valueType == IF_FLAG)
    return scanFlag(cursor, values);
  if (valueType == IF_STRING || valueType == 0x40 || valueType == 0x200)
    return scanString(cursor, values);
  if (valueType == 0x80)
    return scanWholeExpression(cursor, values, target.positional);
  if (valueType == IF_STRINGVEC)
    return scanStringVector(cursor, values);

  const bool realVector = valueType == IF_REALVEC;
  // A scalar stops after one token; a real vector, or any value opened with '[', keeps reading.
  bool several = realVector;
  bool bracketSeen = false;
  for (;;) {
    const char* save = cursor;
    ParamValueToken token;
    bool equals = false;
    classifyValueToken(cursor, token, equals, flags);
    switch (token.kind) {
    case pvWord: {
      // In "1 2 3 w=2" the word w starts the next assignment, so the vector ends with three
      // numbers and the cursor returns to w.
      if (equals) {
        cursor = save;
        return !values.empty();
      }
      const IFparamInfo* named = nullptr;
      // Without an '=', a word that names a settable parameter also ends the value, but not inside
      // brackets, where it is an element. In dialect 2 it does so only if it names a real vector
      // parameter. The order matters: named is set once isSettableParamName has returned true.
      if (!bracketSeen && (realVector || target.positional) &&
          isSettableParamName(devices, token.text, target.typeIndex, &named, target.textKind) &&
          (target.dialect != 2 || named->isRealVector())) {
        cursor = save;
        return !values.empty();
      }
      // A word that ends nothing is part of the value, to be evaluated as an expression.
      token.kind = pvExpression;
      values.push_back(token);
      break;
    }
    case pvEnd:
      return !values.empty();
    case pvVectorOpen:
      several = true;
      bracketSeen = true;
      continue;
    case pvVectorClose:
      return !values.empty();
    case pvDistribution:
      // Needs the cursor just after the name, where classifyValueToken left it. The call ends the
      // value even in a vector.
      distributionResult = rewriteDistributionFunction(cursor, token.text);
      values.push_back(token);
      return true;
    default:
      values.push_back(token);
      break;
    }
    if (!several)
      return true;
  }
}
