// TABLE and VALUE-like forms of controlled sources become arbitrary sources.
#include <cctype>

#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "reader/rewrite/Rewriting.h"
#include "platform/support/Tokenizer.h"

// Only text that opens with '{' is touched, so plain names keep their case. Braces map one to one,
// nested ones too, which keeps groups balanced: "{V(1)*{K}}" becomes "(v(1)*(k))".
YString convertBraceExpression(const YString& text) {
  if (text.isEmpty() || text[0] != '{')
    return text;
  std::string converted = text.str();
  for (char& c : converted) {
    if (c == '{')
      c = '(';
    else if (c == '}')
      c = ')';
    else
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return YString(std::move(converted));
}

bool NetlistLine::convertTable() {
  const std::vector<YString> tokens = sp_SplitTokens(text.c_str(), kNetlistDelimiters, "{}");
  // Name, two nodes, keyword, input expression and one x,y pair make seven tokens, the least a
  // table can have.
  if (tokens.size() < 7) {
    addError("Bad syntax in PSPICE TABLE definition");
    return false;
  }
  // Tokens E1, 3, 0, TABLE, {V(1)}, 0, 0, 1, 5 give "E1 3 0 v=table[0, 0, 1, 5]((v(1)))". The kind
  // must still be the old one here, as it picks i= or v=.
  std::string converted = tokens[0].str() + " " + tokens[1].str() + " " + tokens[2].str() +
                          (kind == lkDeviceG ? " i=" : " v=") + "table[" + tokens[5].str() + ", " + tokens[6].str();
  for (std::size_t i = 7; i + 1 < tokens.size(); i += 2)
    converted += ", " + tokens[i].str() + ", " + tokens[i + 1].str();
  converted += "](" + convertBraceExpression(tokens[4]).str() + ")";
  text = YString(std::move(converted));
  kind = lkDeviceB;
  fixDialect(dialectPSpice);
  return true;
}

bool NetlistLine::convertValue(const YString& keyword) {
  std::vector<YString> tokens = splitNetlistTokens(text);
  for (YString& token : tokens) {
    // Quoted expressions get braces first, since convertBraceExpression leaves text alone that
    // does not open with '{'.
    if (token.length() >= 2 && (token[0] == '\'' || token[0] == '"')) {
      std::string braced = token.str();
      braced.front() = '{';
      braced.back() = '}';
      token = YString(std::move(braced));
    }
  }
  if (tokens.size() < 5) {
    addError("Bad syntax in PSPICE/HSPICE controlled source definition");
    return false;
  }
  std::string converted = tokens[0].str() + " " + tokens[1].str() + " " + tokens[2].str();
  for (std::size_t i = 3; i < tokens.size(); ++i) {
    if (tokens[i].equalsNoCase(keyword.view())) {
      // The loop's own step then passes the keyword's value as well; the other tokens are copied
      // and so stand before the assignment.
      ++i;
      continue;
    }
    converted += " " + tokens[i].str();
  }
  // The first keyword with a token after it gives the assignment: E1, 1, 0, VALUE, '2*V(3)'
  // becomes "E1 1 0 v=(2*v(3))".
  for (std::size_t i = 3; i + 1 < tokens.size(); ++i) {
    if (!tokens[i].equalsNoCase(keyword.view()))
      continue;
    const char* assignment = keyword.equalsNoCase("Q")   ? " q="
                             : keyword.equalsNoCase("F") ? " flux="
                             : (kind == lkDeviceF || kind == lkDeviceG) ? " i="
                                                                        : " v=";
    converted += assignment + convertBraceExpression(tokens[i + 1]).str();
    break;
  }
  text = YString(std::move(converted));
  const bool pspiceWord = keyword.equalsNoCase("VALUE") || keyword.equalsNoCase("Q") || keyword.equalsNoCase("F");
  fixDialect(pspiceWord ? dialectPSpice : dialectHspice);
  // Set only now, because the choice of i= or v= above reads the old kind.
  kind = lkDeviceB;
  return true;
}
