// The expression tokeniser. A sign is binary after a value or ")" and unary
// elsewhere; inside v(...), i(...) and n(...) everything up to a blank, a
// parenthesis or a comma is a node name.
#include "kernel/expr/ExprLexer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/expr/ArbLookUpTable.h"
#include "platform/support/EngNumber.h"

namespace {

// Splits expression text into tokens, one for each call of next, and moves the caller's cursor
// along. next skips blanks, tries readOperator, and leaves numbers, names and inline tables to
// readValue. Two pieces of state carry over from token to token, so one lexer must read an
// expression from start to end: the previous token, which settles unary signs and where the
// expression stops, and probe_, which follows v, i or n into its parentheses. A table that cannot
// be read makes next return false, with the message left in the parser state.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLetterOrUnderscore(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// In these dialects a single & or | gives the token of the doubled operator, and ^ is a power
// outside an IF condition.
bool isForeignDialect(std::int32_t dialect) { return dialect == 1 || dialect == 3; }

// "table", blanks or tabs, then "[": returns the position after the bracket.
const char* inlineTableStart(const char* p) {
  static constexpr char keyword[] = "table";
  // Setting bit 0x20 makes the comparison ignore case. A terminator becomes a blank, which matches
  // no letter, so the scan stops at the end of the text.
  for (const char* k = keyword; *k; ++k, ++p)
    if ((*p | 0x20) != *k)
      return nullptr;
  while (isBlank(*p))
    ++p;
  return *p == '[' ? p + 1 : nullptr;
}

} // namespace

ExprLexer::ExprLexer(ParserState& state, const ParserOptions& options, const char*& cursor)
    : state_(state), options_(options), cursor_(cursor) {}

// The initial TokStart is neither, so a sign at the very beginning is unary.
bool ExprLexer::previousIsValueOrClose() const { return previousCode_ == TokClose || previousCode_ == TokValue; }

bool ExprLexer::isDelimiter(char c) const {
  if (c == '\0')
    return true;
  // Signs and operators are part of a node name here: v(out-1) names the node "out-1".
  if (probe_ == ProbeInside)
    return std::strchr(" \t(),", c) != nullptr;
  if (std::strchr(" \t()^+-*/,&|=<>", c))
    return true;
  // Must agree with readOperator, which takes ? and : as operators under the same option.
  if (options_.ternaryEnabled && (c == '?' || c == ':'))
    return true;
  return c == '!' && !options_.legacyParser;
}

// The token of an operator character (consumed), or -1 when `c` starts no
// operator; TokEnd without consuming where "(" cannot follow.
std::int32_t ExprLexer::readOperator(char c, bool inIfCondition) {
  // Stays within the text, because next deals with the terminator before it calls this method.
  const char after = cursor_[1];
  const bool foreign = isForeignDialect(options_.dialect);
  auto take = [this](int count, std::int32_t code) {
    cursor_ += count;
    return code;
  };
  switch (c) {
  case '!':
    return after == '=' ? take(2, TokNe) : take(1, TokBang);
  case '&':
    return after == '&' ? take(2, TokAndAnd) : take(1, foreign ? TokAndAnd : TokAnd);
  case '|':
    return after == '|' ? take(2, TokOrOr) : take(1, foreign ? TokOrOr : TokOr);
  case '^':
    if (after == '^')
      return take(2, TokXorXor);
    // A doubled ^^ has been taken above; a single ^ means exclusive or in an IF condition and a
    // power elsewhere.
    if (foreign)
      return take(1, inIfCondition ? TokXorXor : TokStarStar);
    return take(1, TokPower);
  case '*':
    return after == '*' ? take(2, TokStarStar) : take(1, TokTimes);
  case '/':
    return take(1, TokDivide);
  case '=':
    return after == '=' ? take(2, TokEq) : take(1, TokEq);
  case '<':
    if (after == '=')
      return take(2, TokLe);
    return after == '>' ? take(2, TokNe) : take(1, TokLt);
  case '>':
    return after == '=' ? take(2, TokGe) : take(1, TokGt);
  case '+':
    // In 2*-3 the sign follows an operator and is unary; in 2-3 it follows a value and is binary.
    return take(1, previousIsValueOrClose() ? TokPlus : TokUnaryPlus);
  case '-':
    return take(1, previousIsValueOrClose() ? TokMinus : TokNegate);
  case '~':
    return take(1, TokTilde);
  case ',':
    return take(1, TokComma);
  case '(':
    // A name may be followed by "(" as a call, but "2(" and ")(" end the expression, with the
    // cursor left on the bracket.
    if (previousCode_ == TokClose || (previousCode_ == TokValue && previousKind_ == TokenValueKind::Number))
      return TokEnd;
    if (probe_ == ProbeNamed)
      probe_ = ProbeInside;
    return take(1, TokOpen);
  case ')':
    probe_ = ProbeNone;
    return take(1, TokClose);
  case '?':
    return options_.ternaryEnabled ? take(1, TokQuestion) : -1;
  case ':':
    return options_.ternaryEnabled ? take(1, TokColon) : -1;
  default:
    return -1;
  }
}

bool ExprLexer::next(TokenRecord& token, bool inIfCondition) {
  token = TokenRecord{};
  while (isBlank(*cursor_))
    ++cursor_;
  const char c = *cursor_;
  bool ok = true;
  // Tested before the operators, so that v(-in) reads "-in" as a node name and not as a sign and a
  // name.
  if (probe_ == ProbeInside && (c == '+' || c == '-')) {
    ok = readValue(token);
  } else if (c == '\0') {
    token.code = TokEnd;
  } else if (const std::int32_t code = readOperator(c, inIfCondition); code >= 0) {
    token.code = code;
  } else if (previousIsValueOrClose()) {
    // A value directly after a value or ")" ends the expression: "2 x" stops with the cursor on x.
    token.code = TokEnd;
  } else {
    ok = readValue(token);
  }
  // A plain variable called v is not a probe: in "v+1" the plus resets the state. An opening
  // bracket has already moved it on to ProbeInside, so it is not affected.
  if (probe_ == ProbeNamed && token.code != TokValue)
    probe_ = ProbeNone;
  // Updated last, since reading the current token depends on the one before it.
  previousCode_ = token.code;
  previousKind_ = token.valueKind;
  return ok;
}

bool ExprLexer::readValue(TokenRecord& token) {
  token.code = TokValue;
  // Inside a probe nothing is read as a number, so v(1) refers to the node named "1".
  if (probe_ != ProbeInside) {
    const char* end = cursor_;
    const double number = sp_ConvertEngToReal(cursor_, &end);
    if (end != cursor_) {
      // Letters left after the number are dropped as a unit: 5V reads as 5.
      while (isLetterOrUnderscore(*end))
        ++end;
      cursor_ = end;
      token.valueKind = TokenValueKind::Number;
      token.number = number;
      return true;
    }
    // Has to precede the name scan, which would end at the first comma of the table.
    if (inlineTableStart(cursor_))
      return readInlineTable(token);
  }
  const char* start = cursor_;
  const char* p = cursor_ + 1; // the first character belongs to the name whatever it is
  while (!isDelimiter(*p))
    ++p;
  cursor_ = p;
  token.valueKind = TokenValueKind::Name;
  token.text = std::string_view(start, static_cast<std::size_t>(p - start));
  // Only outside a probe, so a node named v in v(v) does not start another. For v(a) the state
  // goes from ProbeNamed at v to ProbeInside at "(" and back to ProbeNone at ")".
  if (probe_ == ProbeNone && token.text.length() == 1) {
    const char first = static_cast<char>(token.text[0] | 0x20);
    if (first == 'v' || first == 'i' || first == 'n')
      probe_ = ProbeNamed;
  }
  return true;
}

// Reads "table[x0,y0, x1,y1, ...]" into a new inline table owned by the parser
// state; the token is the name "table<id>", which the call builder resolves.
bool ExprLexer::readInlineTable(TokenRecord& token) {
  // Not null here, as readValue has already found the bracket.
  const char* values = inlineTableStart(cursor_);
  const char* close = std::strchr(values, ']');
  if (!close) {
    state_.addError("Bad syntax in look up table");
    return false;
  }
  // Values are counted as commas plus one: "0,0, 1,5" has three commas, hence four values and two
  // points. An empty table counts as one value and is refused as odd.
  int count = 1;
  for (const char* p = values; p < close; ++p)
    count += *p == ',';
  if (count % 2 != 0) {
    state_.addError("Look up table must have one or more pairs of values");
    return false;
  }
  // The copy ends where the bracket stood, so number conversion cannot run on into the rest of the
  // expression.
  const std::string body(values, close);
  cursor_ = close + 1;
  auto table = std::make_shared<ArbLookUpTable>(count / 2);
  state_.tables.push_back(table);

  auto isSeparator = [](char c) { return c == ',' || isBlank(c); };
  const char* p = body.c_str();
  for (int i = 0; i < count; ++i) {
    // Runs of separators are skipped together, so "1,,2,3" counts four values but supplies three,
    // and the fourth conversion finds no number.
    while (isSeparator(*p))
      ++p;
    const char* end = p;
    const double v = sp_ConvertEngToReal(p, &end);
    if (end == p) {
      state_.addError("Bad syntax in look up table");
      return false;
    }
    p = end;
    // Even positions hold x and odd ones y: values 2 and 3 fill point 1.
    ArbLookUpTableValues& point = table->points[static_cast<std::size_t>(i / 2)];
    if (i % 2 == 0) {
      point.x = v;
      // From the second point on, x must be strictly greater than the x before it.
      if (i >= 2) {
        const double previous = table->points[static_cast<std::size_t>(i / 2 - 1)].x;
        if (v < previous) {
          state_.addError("Look up table has at least one negative step. The x-values of the table must always be "
                          "increasing");
          return false;
        }
        if (v == previous) {
          state_.addError("Look up table has at least one zero step. That is two or more consecutive values have "
                          "the same x-value");
          return false;
        }
      }
    } else {
      point.y = v;
    }
  }
  while (isSeparator(*p))
    ++p;
  // Catches values that the comma count missed: "1 2,3 4" counts as two, and the "3 4" left over
  // is an error.
  if (*p != '\0') {
    state_.addError("Bad syntax in look up table");
    return false;
  }
  table->xConstant = true;
  table->yConstant = true;
  token.valueKind = TokenValueKind::Name;
  token.text = YString("table" + std::to_string(table->id));
  return true;
}
