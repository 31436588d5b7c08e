// The PWLS reader: tokens, statements, repeats, included files and waveform
// waveforms, turned into a tree of data blocks.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "devices/pwls/PwlNamedParams.h"
#include "devices/pwls/PwlRepeatDataBlock.h"
#include "devices/pwls/PwlSingleDataBlock.h"
#include "devices/pwls/PwlUserDefinedDataBlock.h"
#include "devices/pwls/PwlsCodes.h"
#include "devices/pwls/PwlsEvaluator.h"
#include "devices/pwls/PwlsWaveform.h"
#include "platform/support/EngNumber.h"

namespace {

// Repeats and included files nest at most this deep, so that neither the
// reader nor the playback, which both descend the tree recursively, can run
// out of stack on hostile text (a file that includes itself among them).
constexpr int kMaxNesting = 64;

// '+' is left out because at the start of a token it stands alone as the mark of a relative
// number; readToken itself lets it into a word already begun.
bool isTokenChar(unsigned char c) { return std::isalnum(c) || c > 127 || c == '.' || c == '_' || c == '-'; }

YString lowerCase(const YString& word) {
  std::string s = word.str();
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return YString(std::move(s));
}

double number(const YString& word) { return sp_ConvertEngToReal(word.c_str()); }

// The limits are tested before the cast because converting a double outside the range of int is
// undefined: 2.9 gives 2, and 1e12 gives the largest int.
int truncatedCount(double value) {
  const double v = std::trunc(value);
  if (v >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

} // namespace

// The text is held by reference and must outlive the cursor. Nested parse calls share one cursor,
// so each resumes where the last one stopped reading; an included file gets its own.
struct PwlsWaveform::Cursor {
  const std::string& text;
  std::size_t pos = 0;
};

// The text is only stored here, and the tree stays empty until parse() runs. The registry is kept
// by reference and the evaluator by pointer, so both must outlive the waveform.
PwlsWaveform::PwlsWaveform(const YString& text, Evaluator* evaluator, const PwlUserSpecList& registry)
    : text_(text), evaluator_(evaluator), root_(std::make_unique<PwlSetDataBlock>()), registry_(registry) {
  clearHistory();
}

PwlsWaveform::~PwlsWaveform() = default;

// Hands the code back so that a caller can record the message and fail in one return statement.
int PwlsWaveform::setError(const YString& message, int code) {
  if (error_)
    *error_ = message;
  return code;
}

// The tree links its blocks by raw pointer while blocks_ owns them. Growth of that vector moves
// the owning pointers, not the blocks, so links already made stay valid.
template <class Block, class... A>
Block* PwlsWaveform::makeBlock(A&&... args) {
  auto block = std::make_unique<Block>(std::forward<A>(args)...);
  Block* raw = block.get();
  blocks_.push_back(std::move(block));
  return raw;
}

// Skips separators, then returns one word, quoted string, lone "+" or evaluated brace expression.
// An empty pair of quotes or braces gives pwlsEnd, which callers handle just like the end of the
// text.
int PwlsWaveform::readToken(Cursor& c, YString& token, bool& quoted) {
  const std::string& s = c.text;
  std::string word;
  quoted = false;
  while (c.pos < s.size()) {
    const unsigned char ch = static_cast<unsigned char>(s[c.pos]);
    if (!word.empty()) {
      ++c.pos; // the character that ends a token is consumed with it
      // Inside a word '+' is an ordinary character, so "1e+3" stays one token, while "1 +3" gives
      // "1", "+" and "3".
      if (isTokenChar(ch) || ch == '+' || ch == '"') {
        word += static_cast<char>(ch);
        continue;
      }
      break;
    }
    ++c.pos;
    if (ch == '"') {
      quoted = true;
      // Everything up to the closing quote is taken as it stands, so a path may hold spaces and
      // separators; without a closing quote the rest of the text is taken.
      const std::size_t end = s.find('"', c.pos);
      word = s.substr(c.pos, end == std::string::npos ? std::string::npos : end - c.pos);
      c.pos = end == std::string::npos ? s.size() : end + 1;
      if (word.empty())
        return pwlsEnd; // an empty pair of quotes
      token = YString(std::move(word));
      return pwlsOk;
    }
    if (ch == '+') {
      token = "+";
      return pwlsOk;
    }
    if (ch == '}')
      return setError("Missing '}'", pwlsSyntax);
    if (ch == '{') {
      std::string expression;
      for (;;) {
        if (c.pos >= s.size())
          return setError("Missing '}'", pwlsSyntax);
        const char e = s[c.pos++];
        if (e == '{') {
          if (!expression.empty())
            return setError("Missing '}'", pwlsSyntax);
        } else if (e == '+' && expression.empty()) {
          // "{+5}" therefore reads as "+" and then "5", whose closing brace is consumed as the
          // character that ends the word.
          token = "+"; // the brace is forgotten
          return pwlsOk;
        } else if (e == '}') {
          break;
        } else {
          expression += e;
        }
      }
      if (expression.empty())
        return pwlsEnd; // an empty pair of braces
      YString text(std::move(expression));
      double value = 0.0;
      // The evaluator may replace its argument by a message when it fails, which is why it gets a
      // local copy and why that copy becomes the error text.
      const int result = evaluator_->evaluate(text, &value);
      if (result != 0)
        return setError(text, result == 2 ? pwlsEvalFailure : pwlsSyntax);
      char formatted[40];
      // The value goes back into text so that callers handle an expression and a written number
      // alike.
      std::snprintf(formatted, sizeof formatted, "%.16g", value);
      token = formatted;
      return pwlsOk;
    }
    if (isTokenChar(ch))
      word += static_cast<char>(ch);
  }
  if (word.empty())
    return pwlsEnd;
  token = YString(std::move(word));
  return pwlsOk;
}

// Parses the one statement whose first word, in lower case, the caller has already read. If the
// text ends in the middle of it, pwlsEnd usually passes up unchanged and the block stays null.
int PwlsWaveform::parseStatement(Cursor& c, const YString& firstWord, PwlDataBlock** block, int depth) {
  *block = nullptr;
  YString first = firstWord;
  YString w;
  bool quoted = false;
  // The scale factors prefix the statement that follows them.
  for (;;) {
    const bool timeScale = first == "time_scale_factor";
    if (!timeScale && first != "value_scale_factor")
      break;
    if (const int code = readToken(c, w, quoted))
      return code;
    if (!pwlLooksNumeric(w.view()))
      return setError(std::string("Number expected: ") + (timeScale ? "TIME_SCALE_FACTOR " : "VALUE_SCALE_FACTOR ") +
                          w.str(),
                      pwlsSyntax);
    const double x = number(w);
    // Written as a negated test so that NaN is refused too; valueAt() divides by this factor. The
    // value scale may be zero or negative.
    if (timeScale && !(x > 0))
      return setError("time_scale_factor must be greater than zero", pwlsSyntax);
    (timeScale ? timeScale_ : valueScale_) = x;
    // The factor is already stored at this point. It belongs to the whole waveform and is applied
    // during playback, so a later factor also rescales points written before it.
    if (const int code = readToken(c, w, quoted))
      return code;
    first = lowerCase(w);
  }

  if (first == "repeat") {
    if (const int code = readToken(c, w, quoted))
      return code;
    const YString control = lowerCase(w);
    if (control == "forever")
      return parseRepeat(c, -1, block, depth);
    if (control != "for")
      return setError("Repeat control expected: REPEAT " + control.str(), pwlsSyntax);
    if (const int code = readToken(c, w, quoted))
      return code;
    if (!pwlLooksNumeric(w.view(), false))
      return setError("Number expected: REPEAT FOR " + w.str(), pwlsSyntax);
    return parseRepeat(c, truncatedCount(number(w)), block, depth);
  }
  if (first == "file") {
    if (const int code = readToken(c, w, quoted))
      return code;
    return parseFile(w, block, depth);
  }

  // Literal points: "t v", "+ dt v", with "+" before v for a relative value.
  const bool relativeTime = first == "+";
  YString t = first;
  if (relativeTime) {
    if (const int code = readToken(c, t, quoted))
      return code;
    if (!pwlLooksNumeric(t.view()))
      return setError("Number expected: + " + t.str(), pwlsSyntax);
  } else if (!pwlLooksNumeric(first.view())) {
    if (const PwlUserSpec* prototype = pwlFindUserSpec(registry_, first))
      return parseSpecification(c, prototype, block);
    return setError("Unrecognised symbol: " + first.str(), pwlsSyntax);
  }
  const std::string prefix = relativeTime ? "+" + t.str() : t.str();
  if (const int code = readToken(c, w, quoted))
    return code;
  bool relativeValue = false;
  if (w == "+") {
    if (const int code = readToken(c, w, quoted))
      return code;
    if (!pwlLooksNumeric(w.view()))
      return setError("Number expected: " + prefix + " +" + w.str(), pwlsSyntax);
    relativeValue = true;
  } else if (!pwlLooksNumeric(w.view())) {
    return setError("Number expected: " + prefix + " " + w.str(), pwlsSyntax);
  }
  *block = makeBlock<PwlSingleDataBlock>(number(t), number(w), relativeTime, relativeValue);
  return pwlsOk;
}

int PwlsWaveform::parseRepeat(Cursor& c, int count, PwlDataBlock** block, int depth) {
  // Depth starts at 0 and grows by one with each enclosing repeat or file, so 64 levels are
  // accepted and the next is refused.
  if (depth >= kMaxNesting)
    return setError("PWLS blocks nested too deeply", pwlsSyntax);
  // A count of -1 stands for REPEAT FOREVER. The cast gives both branches of the conditional a
  // common pointer type.
  PwlPassRepeatDataBlock* repeat = count == -1 ? static_cast<PwlPassRepeatDataBlock*>(
                                                     makeBlock<PwlInfiniteRepeatDataBlock>())
                                               : makeBlock<PwlRepeatDataBlock>(count);
  YString w;
  bool quoted = false;
  for (;;) {
    const int code = readToken(c, w, quoted);
    // The end of the text between two statements is an error here, unlike at the top level, where
    // it is the normal finish.
    if (code == pwlsEnd)
      return setError("REPEAT block missing ENDREPEAT", pwlsSyntax);
    if (code)
      return code;
    if (w.equalsNoCase("endrepeat"))
      break;
    PwlDataBlock* child = nullptr;
    // A failing statement, or one cut off by the end of the text, discards
    // the repeat (its blocks stay in the owned list until the next parse).
    if (const int statementCode = parseStatement(c, lowerCase(w), &child, depth + 1))
      return statementCode;
    repeat->append(child);
  }
  *block = repeat;
  return pwlsOk;
}

int PwlsWaveform::parseFile(const YString& path, PwlDataBlock** block, int depth) {
  // Tested before the file is opened, so a file that includes itself stops at the limit.
  if (depth >= kMaxNesting)
    return setError("PWLS blocks nested too deeply", pwlsSyntax);
  std::ifstream in(path.str());
  if (!in)
    return setError("Cannot open file '" + path.str() + "'", pwlsInvalid);
  std::string joined;
  std::string line;
  // Line ends become spaces, so a statement may run over several lines, and the last word of one
  // line never joins the first word of the next.
  while (std::getline(in, line)) {
    joined += line;
    joined += ' ';
  }
  PwlSetDataBlock* set = makeBlock<PwlSetDataBlock>();
  Cursor fileCursor{joined};
  const int code = parseStatements(fileCursor, set, depth + 1);
  // pwlsEnd is the successful outcome here. The file has its own cursor, so a REPEAT opened in it
  // must also be closed in it.
  if (code != pwlsEnd)
    return code;
  *block = set;
  return pwlsOk;
}

// Rebuilds the parameter text from tokens, with separators reduced to one space and expressions
// replaced by their values: "freq=1k peak={1+1}" becomes "freq 1k peak 2 " if the evaluator gives
// 2. Quotes are put back so that the parameter reader still sees them.
int PwlsWaveform::readSpecificationText(Cursor& c, YString& text) {
  YString w;
  bool quoted = false;
  for (;;) {
    const int code = readToken(c, w, quoted);
    if (code == pwlsEnd)
      return setError("Missing \"END\"", pwlsSyntax);
    if (code)
      return code;
    if (w.equalsNoCase("end"))
      return pwlsOk;
    // The words keep their case, so that a file name given to a
    // waveform reaches it as written.
    if (quoted)
      text += "\"" + w.str() + "\" ";
    else
      text += w.str() + " ";
  }
}

int PwlsWaveform::parseSpecification(Cursor& c, const PwlUserSpec* prototype, PwlDataBlock** block) {
  YString text;
  if (const int code = readSpecificationText(c, text))
    return code;
  // The prototype is shared and constant, so the parameters go into a fresh object, which is freed
  // here if they are refused.
  std::unique_ptr<PwlUserSpec> spec(prototype->create());
  YString message;
  if (const int code = spec->parse(text, message))
    return setError(message, code);
  *block = makeBlock<PwlUserDefinedDataBlock>(spec.get());
  // The block already holds the raw pointer; moving the owner into specs_ leaves the object where
  // it is.
  specs_.push_back(std::move(spec));
  return pwlsOk;
}

// The loop has no successful exit of its own: it returns the first nonzero code, and pwlsEnd means
// that the text was read through.
int PwlsWaveform::parseStatements(Cursor& c, PwlSetDataBlock* set, int depth) {
  YString w;
  bool quoted = false;
  for (;;) {
    if (const int code = readToken(c, w, quoted))
      return code;
    PwlDataBlock* block = nullptr;
    if (const int code = parseStatement(c, lowerCase(w), &block, depth))
      return code;
    set->append(block);
  }
}

int PwlsWaveform::parse(YString& error) {
  // The old tree goes first, then the blocks it points to, then the waveforms those blocks point
  // to.
  root_ = std::make_unique<PwlSetDataBlock>();
  blocks_.clear();
  specs_.clear();
  timeScale_ = 1.0;
  valueScale_ = 1.0;
  clearHistory();
  error_ = &error;
  Cursor cursor{text_.str()};
  // After an error the root keeps the statements appended before it, so a caller must check the
  // code before playing the waveform.
  const int code = parseStatements(cursor, root_.get(), 0);
  error_ = nullptr;
  // A statement cut off by the end of the text is dropped without an error.
  return code == pwlsEnd ? pwlsOk : code;
}
