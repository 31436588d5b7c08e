// A small scanner of vector expressions that rewrites names and calls.
#include "platform/results/VecSubstitution.h"

#include <cctype>
#include <string>

namespace {

bool isNameStart(char c) {
  // The cast is needed because isalpha() is undefined for a negative char. A ':' may start a name,
  // so rewrite() has to deal with the ':' of a conditional before it looks for names.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == ':';
}

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == ':' || c == '.' || c == '#';
}

// One pass over the text with a shared cursor, `pos_`: each helper takes its piece from the cursor
// on and leaves the cursor just behind it. The text and the callback object are held by reference
// and must outlive the rewriter.
class Rewriter {
public:
  Rewriter(const std::string& text, VecSubstExpressionObject& substitution) : text_(text), sub_(substitution) {}

  // Rewrites up to the end of the text, or up to an unmatched ')' or a ','
  // at depth zero when `inArguments`.
  std::string rewrite(bool inArguments) {
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // The ')' or ',' is left at the cursor, for the caller to tell which one ended the argument.
      if (inArguments && (c == ')' || c == ','))
        break;
      // Only counted here; the '?' itself is copied by the last branch below.
      if (c == '?') {
        ++openConditionals_;
      } else if (c == ':' && openConditionals_ > 0) {
        // The ':' of a conditional, no name.
        --openConditionals_;
        out += c;
        ++pos_;
        continue;
      }
      if (c == '\'' || c == '"') {
        out += quoted();
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
        out += number();
      } else if (isNameStart(c)) {
        out += nameOrCall();
      } else if (c == '(') {
        ++pos_;
        out += "(" + rewrite(true);
        while (pos_ < text_.size() && text_[pos_] == ',') {
          ++pos_;
          out += "," + rewrite(true);
        }
        // At the end of the text there is no ')' to step over, yet one is written all the same.
        if (pos_ < text_.size())
          ++pos_;
        out += ")";
      } else {
        out += c;
        ++pos_;
      }
    }
    return out;
  }

private:
  std::string quoted() {
    const char quote = text_[pos_];
    const std::size_t start = pos_++;
    while (pos_ < text_.size() && text_[pos_] != quote)
      ++pos_;
    if (pos_ < text_.size())
      ++pos_;
    return text_.substr(start, pos_ - start);
  }

  std::string number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // A sign belongs to the number only after a digit and an 'e': "1.5e-3" is one number, while
      // in "2-3" the '-' ends it. Letters are taken too, so "10k" stays whole and its 'k' is not
      // offered as a name.
      const bool exponentSign = (c == '+' || c == '-') && pos_ >= start + 2 &&
                                (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E') &&
                                std::isdigit(static_cast<unsigned char>(text_[pos_ - 2]));
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && !exponentSign)
        break;
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  std::string nameOrCall() {
    const std::size_t start = pos_;
    // In "c ? a:b" the name ends at 'a', as the ':' closes the conditional; with no conditional
    // open, "a:b" is one name.
    while (pos_ < text_.size() && isNameChar(text_[pos_]) && (text_[pos_] != ':' || openConditionals_ == 0))
      ++pos_;
    const std::string name = text_.substr(start, pos_ - start);
    // A second cursor looks past the blanks, so those after a plain name are still there for
    // rewrite() to copy.
    std::size_t look = pos_;
    while (look < text_.size() && (text_[look] == ' ' || text_[look] == '\t'))
      ++look;
    if (look >= text_.size() || text_[look] != '(')
      return sub_.substituteName(YString(name)).str();
    pos_ = look + 1;
    std::vector<YString> arguments;
    for (;;) {
      arguments.emplace_back(trimmed(rawArgument()));
      if (pos_ >= text_.size() || text_[pos_] == ')')
        break;
      ++pos_; // ','
    }
    if (pos_ < text_.size())
      ++pos_;
    // "f()" reads as one empty argument and is passed on as none; "f(,)" keeps its two empty ones.
    if (arguments.size() == 1 && arguments[0].isEmpty())
      arguments.clear();
    YString replaced = sub_.substituteFunction(YString(name), arguments);
    // The replacement is final: names inside it are not substituted again.
    if (!replaced.isEmpty())
      return replaced.str();
    std::string call = name + "(";
    // Each argument gets a rewriter of its own, so a conditional open around the call does not
    // affect a ':' inside it.
    for (std::size_t i = 0; i < arguments.size(); ++i)
      call += (i ? ", " : "") + vec_SubstituteExpression(arguments[i], sub_).str();
    return call + ")";
  }

  // The text of one argument, up to a ',' or ')' outside parentheses and quotes.
  std::string rawArgument() {
    const std::size_t start = pos_;
    int depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Skipped whole, so that "f('a,b', c)" has two arguments and not three.
      if (c == '\'' || c == '"') {
        quoted();
        continue;
      }
      // Tested before the depth changes, so a ')' at depth zero ends the argument and the depth
      // cannot fall below zero.
      if (depth == 0 && (c == ',' || c == ')'))
        break;
      depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  static std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  }

  const std::string& text_;
  VecSubstExpressionObject& sub_;
  std::size_t pos_ = 0;
  int openConditionals_ = 0; // conditionals whose ':' is still to come
};

} // namespace

YString vec_SubstituteExpression(const YString& expression, VecSubstExpressionObject& substitution) {
  Rewriter rewriter(expression.str(), substitution);
  return YString(rewriter.rewrite(false));
}

bool vec_StringIsAllowableName(const YString& text) {
  const std::string& s = text.str();
  // A leading ':' is refused here, although the rewriter takes it as the start of a name.
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_' || s[0] == '$'))
    return false;
  for (char c : s)
    if (!isNameChar(c))
      return false;
  return true;
}
