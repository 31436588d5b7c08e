// The .MERIT control line: "name expression" defines a merit function of the
// statistical runs whose sensitivity identifier is the name. The expression,
// over result vectors, may be quoted or braced to hold blanks, commas and
// parentheses; it is translated for the current expansion like a .GRAPH
// expression.
#include <string>

#include "reader/deck/Deck.h"
#include "reader/deck/EntryHandlers.h"
#include "reader/entry/Circ.h"
#include "reader/line/NetlistLine.h"
#include "platform/support/Tokenizer.h"

namespace {

constexpr const char* kMeritDelimiters = " =(),\t";
constexpr const char* kMeritQuotes = "\"\"''{}";

} // namespace

void enterMeritControl(Deck& deck, NetlistLine& line, Circ& circ) {
  const char* cursor = line.text.c_str();
  const YString keyword = sp_GetToken(cursor, kMeritDelimiters);
  const YString name = sp_GetToken(cursor, kMeritDelimiters);
  YString expression = sp_GetQuotedToken(cursor, kMeritDelimiters, kMeritQuotes);
  // Quotes or braces around the whole expression are not part of it.
  const char first = expression.isEmpty() ? '\0' : expression[0];
  if (first == '"' || first == '\'' || first == '{') {
    const std::string text = expression.str();
    const char closing = first == '{' ? '}' : first;
    const std::size_t end = text.size() > 1 && text.back() == closing ? text.size() - 1 : text.size();
    expression = YString(text.substr(1, end - 1));
  }
  if (expression.isEmpty()) {
    line.addWarning("No expression specified for .MERIT control %s", name);
    return;
  }
  std::string expanded = keyword.str() + " " + name.str();
  YString signal("{" + expression.str() + "}");
  bool isExpression = true;
  translateGraphExpression(deck, circ, signal, isExpression, expanded, false);
  deck.addToExpandedListing(YString(expanded));
  circ.addMeritFunction(name, signal);
}
