// Positional parameters become named ones; five-token gain sources, .temp
// lines and the "params:" keyword of subcircuit and device lines.
#include <cstring>

#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "reader/rewrite/Rewriting.h"

// The line's text is replaced even when the error is reported. Tokens X, a, b, 5 with
// `lastPositional` 2 and the names L and W give "X a b L=5 " and "Missing parameters".
void rewritePositionalParams(NetlistLine& line, const std::vector<YString>& tokens, std::size_t lastPositional,
                             const std::vector<const char*>& names) {
  std::string text;
  std::size_t index = 0;
  for (; index <= lastPositional && index < tokens.size(); ++index)
    text += tokens[index].str() + " ";
  // Taken before the naming loop moves the index: a line that ends with its kept tokens is
  // complete and gets no error.
  const bool followed = index < tokens.size();
  std::size_t named = 0;
  for (; named < names.size() && index < tokens.size(); ++named, ++index)
    text += std::string(names[named]) + "=" + tokens[index].str() + " ";
  for (; index < tokens.size(); ++index)
    text += " " + tokens[index].str();
  if (followed && named < names.size())
    line.addError("Missing parameters");
  line.text = YString(std::move(text));
}

// Swaps the last two tokens into named form: F1, 1, 0, V2, 5 become "F1 1 0 0 0 GAIN=5
// CONTROL=V2".
bool NetlistLine::convertControlledGain(const std::vector<YString>& tokens) {
  text = YString(tokenAt(tokens, 0).str() + " " + tokenAt(tokens, 1).str() + " " + tokenAt(tokens, 2).str() +
                 " 0 0 GAIN=" + tokenAt(tokens, 4).str() + " CONTROL=" + tokenAt(tokens, 3).str());
  return true;
}

// Uses only the first value, so ".temp 27 50" becomes ".options temp=27". With an invalid value
// the text and kind stay unchanged.
void NetlistLine::convertTemp() {
  if (kind != lkTemp)
    return;
  const std::vector<YString> words = splitNetlistTokens(text);
  const YString& value = tokenAt(words, 1);
  if (!startsLikeNumber(value)) {
    addError("Invalid temperature value");
    return;
  }
  text = YString(".options temp=" + value.str());
  kind = lkOptions;
}

// Remembers where the latest word began, also after it has ended, so "w = 1" with blanks before
// the sign still gets the keyword before "w".
void insertParamsKeyword(YString& text) {
  const std::string& t = text.str();
  std::size_t wordStart = std::string::npos;
  bool inWord = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '=') {
      if (wordStart != std::string::npos)
        text = YString(t.substr(0, wordStart) + " params: " + t.substr(wordStart));
      return;
    }
    if (std::strchr(" (),\t", c)) {
      // A word such as "params:" shows that the keyword is already there.
      if (inWord && t[i - 1] == ':')
        return;
      inWord = false;
    } else if (!inWord) {
      wordStart = i;
      inWord = true;
    }
  }
}
