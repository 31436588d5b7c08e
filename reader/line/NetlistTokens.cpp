// Netlist token rules.
#include "reader/line/NetlistTokens.h"

#include <cctype>

#include "platform/kelvar/Tokenizer.h"

std::vector<YString> splitNetlistTokens(const YString& text) {
  return sp_SplitTokens(text.c_str(), kNetlistDelimiters, kNetlistQuotePairs);
}

const YString& tokenAt(const std::vector<YString>& tokens, std::size_t index) {
  static const YString empty;
  return index < tokens.size() ? tokens[index] : empty;
}

bool startsLikeNumber(const YString& text) {
  if (text.isEmpty())
    return false;
  const char c = text[0];
  return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}
