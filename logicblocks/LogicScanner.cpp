// The logic-block scanner: input filter and token automaton.
#include "logicblocks/LogicScanner.h"

#include <cctype>
#include <cstring>

namespace {

// Turns logic-block source into tokens in two stages. A filter reads raw characters from a string
// or file, folds white space, lower-cases, and records each statement's text and parenthesis
// balance. The matcher looks at the filtered characters through a lookahead queue, picks the
// longest rule and consumes it, skipping comments and ignored characters. Since the filter runs
// ahead of the tokens, a statement's text is saved as soon as its ";" enters the queue, which can
// be before that ";" is returned as a token.
constexpr int kComment = -2; // a comment: skipped, the statement text emptied
constexpr int kIgnored = -3; // a character without a rule, or a continuation mark

// The end mark -1 belongs to none of these classes, so loops over them stop at the end of input.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
// Lower case is enough, because fetch has already folded the letters.
bool isNameStart(int c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(int c) { return isNameStart(c) || isDigit(c); }
bool isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

const char* const kKinds[] = {"static", "edge", "level", "comb", "readonly"};

} // namespace

LogicScanner::LogicScanner(const char* text, std::FILE* file) : text_(text), file_(text ? nullptr : file) {}

int LogicScanner::rawChar() {
  if (text_) {
    if (*text_ == '\0')
      return -1;
    // The unsigned conversion keeps bytes above 127 from turning negative and looking like the
    // end.
    return static_cast<unsigned char>(*text_++);
  }
  if (!file_)
    return -1;
  const int c = std::fgetc(file_);
  if (c == EOF)
    return -1;
  return c == 0 ? 1 : c; // a NUL inside a file is a character without a rule
}

int LogicScanner::fetch() {
  // The next source character: the pushback first; the source's end gives
  // one ";" and then the end.
  auto source = [this]() {
    // Zero means that nothing is pushed back. The initial newline there makes the first line of
    // the source count as a line start.
    if (pushback_) {
      const int c = pushback_;
      pushback_ = 0;
      return c;
    }
    if (sourceEnded_)
      return -1;
    const int c = rawChar();
    if (c < 0) {
      sourceEnded_ = true;
      return static_cast<int>(';');
    }
    return c;
  };
  int c = source();
  if (c < 0)
    return -1;
  if (c == ';') {
    lastStatement_ = statement_;
    lastBalance_ = balance_;
    balance_ = 0;
    statement_.clear();
    statementStart_ = true;
    return ';';
  }
  // White space at the start of a statement becomes one newline if it contains one, else it
  // vanishes. After "a = 1;" a line "  * note" arrives as a newline and "*", which lets the
  // matcher see the comment.
  if (statementStart_) {
    statementStart_ = false;
    if (isSpace(c)) {
      bool newline = c == '\n';
      int d;
      while (isSpace(d = source()))
        newline = newline || d == '\n';
      pushback_ = d;
      if (!newline)
        return fetch();
      c = '\n';
    }
  } else if (c == '\n') {
    // A newline inside a statement swallows the white space after it, so the next character is the
    // first visible one of its line.
    int d;
    while (isSpace(d = source())) {
    }
    pushback_ = d;
  }
  if (c == '(')
    ++balance_;
  else if (c == ')')
    --balance_;
  // The text is stored before lower-casing, so messages quote the source's own case. Beyond 1023
  // characters only the quote is cut, not the input.
  if (c != '\n' && statement_.size() < 1023)
    statement_.push_back(static_cast<char>(c));
  return std::tolower(c);
}

int LogicScanner::peek(std::size_t i) {
  while (lookahead_.size() <= i) {
    const int c = fetch();
    // The end is not queued; asking again simply gets -1 again.
    if (c < 0)
      return -1;
    lookahead_.push_back(c);
  }
  return lookahead_[i];
}

// The caller must have peeked at least n characters. The last one consumed tells matchLength
// whether a line starts here.
void LogicScanner::consume(std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    lastConsumed_ = lookahead_.front();
    lookahead_.pop_front();
  }
}

// The longest match at the start of the lookahead and its token; between
// rules of equal length the earlier one wins. Runs stop a character past the
// token limit, which is enough to see an overflow.
std::size_t LogicScanner::matchLength(int* token) {
  constexpr std::size_t cap = kMaxToken + 1;
  std::size_t best = 0;
  auto offer = [&](std::size_t length, int t) {
    if (length > best) {
      best = length;
      *token = t;
    }
  };
  auto run = [&](std::size_t i, bool (*pred)(int)) {
    while (i < cap && pred(peek(i)))
      ++i;
    return i;
  };
  const int c = peek(0);
  const bool lineStart = lastConsumed_ == '\n';

  // The newline is left in place, as it marks the start of the following line. Elsewhere in a line
  // "*" is a multiplication.
  if ((c == '/' && peek(1) == '/') || (lineStart && c == '*')) {
    std::size_t i = 1;
    while (peek(i) >= 0 && peek(i) != '\n')
      ++i;
    *token = kComment;
    return i; // comments may be of any length
  }
  // Offered before the operator of the same length, so "3 +" followed by a line "+ 4" reads as 3 +
  // 4.
  if (lineStart && c == '+')
    offer(1, kIgnored);
  if (isNameStart(c)) {
    const std::size_t n = run(0, isNameChar);
    std::string word;
    // Nine characters suffice, as the longest keyword has eight and the full length n is compared
    // too.
    for (std::size_t i = 0; i < n && i < 9; ++i)
      word.push_back(static_cast<char>(peek(i)));
    if (n == 4 && word == "port")
      offer(4, LT_PORT);
    for (const char* kind : kKinds)
      if (n == std::strlen(kind) && word == kind)
        offer(n, LT_KIND);
  }
  if (isDigit(c) || c == '.') {
    if (c == '0' && peek(1) == 'x' && isHex(peek(2)))
      offer(run(2, isHex), LT_NUMBER);
    // Takes a unit suffix along, as in "10ns" or "1e5".
    if (isDigit(c))
      offer(run(1, isNameChar), LT_NUMBER);
    // For "1.5e-3" the digits end at 1 and the fraction at 3; the suffix rule offers "1.5e" with
    // length 4, and the signed exponent then wins with 6.
    const std::size_t digits = run(0, isDigit);
    if (peek(digits) == '.') {
      const std::size_t fraction = run(digits + 1, isDigit);
      if (fraction > digits + 1) {
        std::size_t end = fraction;
        if (isNameStart(peek(end)))
          end = run(end + 1, isNameChar);
        offer(end, LT_NUMBER);
      } else if (digits > 0) {
        offer(digits + 1, LT_NUMBER);
      }
      // An exponent with a sign after a mantissa with a point.
      if ((digits > 0 || fraction > digits + 1) && peek(fraction) == 'e' &&
          (peek(fraction + 1) == '+' || peek(fraction + 1) == '-') && isDigit(peek(fraction + 2)))
        offer(run(fraction + 2, isDigit), LT_NUMBER);
    } else if (digits > 0 && peek(digits) == 'e' && (peek(digits + 1) == '+' || peek(digits + 1) == '-') &&
               isDigit(peek(digits + 2))) {
      offer(run(digits + 2, isDigit), LT_NUMBER);
    }
  }
  if (isNameStart(c))
    offer(run(0, isNameChar), LT_NAME);
  static const struct {
    char a, b;
    int token;
  } pairs[] = {{':', '=', LT_ASYNC_ASSIGN}, {'>', '>', LT_SHR}, {'<', '<', LT_SHL}, {'<', '=', LT_LE},
               {'>', '=', LT_GE},           {'=', '=', LT_EQ},  {'<', '>', LT_NE},  {'!', '=', LT_NE},
               {'&', '&', LT_ANDAND},       {'|', '|', LT_OROR}};
  for (const auto& pair : pairs)
    if (c == pair.a && peek(1) == pair.b)
      offer(2, pair.token);
  if (c >= 0 && std::strchr(",=()[]&!~-+*/%<>^?:;.|", c) && c != 0)
    offer(1, c);
  // Offered last, so it wins only if nothing else matched, and it guarantees that the scanner
  // moves on by at least one character.
  offer(1, kIgnored);
  return best;
}

int LogicScanner::next(std::string* text) {
  for (;;) {
    if (ended_ || peek(0) < 0) {
      ended_ = true;
      return 0;
    }
    int token = kIgnored;
    const std::size_t length = matchLength(&token);
    if (token == kComment) {
      consume(length);
      // Keeps the comment, and what stood before it in the statement, out of later quotes.
      statement_.clear();
      continue;
    }
    if (token == kIgnored) {
      consume(length);
      continue;
    }
    // Comments were handled above, so this limit does not touch them.
    if (length > kMaxToken) {
      std::printf("Internal error: (ALB scanner) %s\n", "Token buffer overflow");
      ended_ = overflowed_ = true;
      return 0;
    }
    if (text) {
      text->clear();
      if (token == LT_NAME || token == LT_NUMBER || token == LT_KIND)
        for (std::size_t i = 0; i < length; ++i)
          text->push_back(static_cast<char>(lookahead_[i]));
    }
    consume(length);
    return token;
  }
}
