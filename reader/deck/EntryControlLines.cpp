// Control lines at entry time: parameters, analyses, options, keeps, graphs,
// traces, node parameters and node links, each translated for the current
// expansion and entered into the circuit description.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "kernel/NodeTable.h"
#include "reader/analysis/AnalysisLines.h"
#include "reader/deck/Deck.h"
#include "reader/deck/EntryHandlers.h"
#include "reader/entry/Circ.h"
#include "reader/line/NetlistTokens.h"
#include "reader/rewrite/Rewriting.h"
#include "platform/support/Tokenizer.h"

namespace {

// Characters that keep a name from standing as a plain vector name.
constexpr const char* kExpressionCharacters = "\"&+-*/^<>' @{}[]%!()";
// An instance path holding one of these is refused when parameters are defined under it;
// enterParamControl prints the same text in its error.
constexpr const char* kIllegalPathCharacters = " \t()^+-*/,&|=";

// strchr also finds the terminating null of its text, so the null character is ruled out first.
bool isExpressionCharacter(char c) { return c != '\0' && std::strchr(kExpressionCharacters, c) != nullptr; }

bool opensGroup(const YString& text) {
  return !text.isEmpty() && (text[0] == '"' || text[0] == '\'' || text[0] == '{');
}

// The first word of the line as written, and a cursor after it.
YString keywordOf(const NetlistLine& line, const char*& cursor) {
  // The cursor points into the line's own text, which must stay unchanged while words are read.
  cursor = line.text.c_str();
  return sp_GetToken(cursor, kNetlistDelimiters);
}

// The next word, groups between quotes or braces whole.
YString groupedWord(const char*& cursor) { return sp_GetQuotedToken(cursor, kNetlistDelimiters, "\"\"''{}"); }

// Reads pairs of node and value until the words run out, building the value list and the listing
// text side by side. A bad pair ends the reading with an error on the line, but the pairs before
// it are still listed and entered.
void enterNodeParams(Deck& deck, NetlistLine& line, Circ& circ, const char* paramName) {
  SubcktContext& context = deck.currentExpansion->context();
  std::string expanded = std::string(".") + paramName;
  const char* cursor = nullptr;
  keywordOf(line, cursor);
  std::list<NodeParamValue> values;
  for (;;) {
    YString word = sp_GetToken(cursor, kNetlistDelimiters);
    if (word.isEmpty())
      break;
    // In the form V(node) the V is skipped. A node itself named V is therefore read only after
    // such a V.
    if (word.equalsNoCase("V"))
      word = sp_GetToken(cursor, kNetlistDelimiters);
    const YString node = word.isEmpty() ? YString() : context.mapNodeName(word, false);
    YString value = groupedWord(cursor);
    const bool expression = opensGroup(value);
    // Quotes and braces alike end up as braces. The result is never empty, so the test for an
    // empty value below finds only values that are absent.
    if (expression)
      value = YString("{" +
                      circ.substituteSubcktExpression(stripQuotes(value), context, context.getParamNames(), line.dialect)
                          .str() +
                      "}");
    if (node.isEmpty() || value.isEmpty()) {
      line.addError("Bad syntax in .%s control", paramName);
      break;
    }
    // A plain value has to begin like a number; a bare parameter name is refused unless it stands
    // in quotes or braces.
    if (!expression && !startsLikeNumber(value)) {
      line.addError("No value given for '%s' in .%s control", node, paramName);
      break;
    }
    expanded += " V(" + node.str() + ")=" + value.str();
    values.push_back(NodeParamValue{node, value});
  }
  deck.addToExpandedListing(YString(expanded));
  circ.setNodeParams(values, paramName);
}

} // namespace

// The signal is replaced in place. The flag is set but never cleared, so the caller has to start
// it as false. noExpand has no effect on the angle-bracket form.
void translateGraphExpression(Deck& deck, Circ& circ, YString& signal, bool& isExpression, std::string& expanded,
                              bool noExpand) {
  SubcktContext& context = deck.currentExpansion->context();
  if (!opensGroup(signal)) {
    signal = context.mapNodeName(signal, noExpand);
    expanded += " " + signal.str();
    return;
  }
  std::string text = signal.str();
  const std::size_t start = text.find_first_not_of("\"'{");
  // Leading quotes and braces are cut and the last character is dropped as the closer: {a+b} has
  // length 5 and start 1, so 3 characters from index 1 give a+b. A group with nothing inside, such
  // as {}, gives an empty text.
  text = start == std::string::npos || start >= text.size() - 1 ? std::string() : text.substr(start, text.size() - 1 - start);
  isExpression = true;
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>')
    signal = translateAngleExpression(YString(text.substr(1, text.size() - 2)), *deck.currentExpansion, nullptr);
  else
    signal = circ.substituteProbeExpression(YString(text), context, false, noExpand);
  expanded += " {" + signal.str() + "}";
}

bool holdsExpressionCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), isExpressionCharacter);
}

// The words + and && pass, while +a does not, because its second character is outside the set.
// Characters from the third on are not looked at.
bool isOperatorWord(const YString& word) {
  return !word.isEmpty() && isExpressionCharacter(word[0]) && (word.length() < 2 || isExpressionCharacter(word[1]));
}

// Words are split at blanks and tabs only, so an operator has to stand apart. In "net-1 * 2" the
// name is net-1, and if the mapping leaves it unchanged the result is Vec('net-1')*2.
YString translateAngleExpression(const YString& expression, ExpansionFrame& frame, YString* display) {
  std::string result;
  for (const YString& word : sp_SplitTokens(expression.c_str(), " \t")) {
    const bool number = std::isdigit(static_cast<unsigned char>(word[0])) && !holdsExpressionCharacter(word.str());
    if (isOperatorWord(word) || number) {
      result += word.str();
      if (display)
        *display += word.view();
      continue;
    }
    // The colon tells a node with a numeric name from a number: :12 fails the digit test above, is
    // mapped as 12 and, if the mapped name still starts with a digit, becomes Vec('12').
    const YString name(word[0] == ':' ? word.str().substr(1) : word.str());
    const YString mapped = frame.context().mapNodeName(name, false);
    const bool wrap = holdsExpressionCharacter(word.str()) ||
                      (!mapped.isEmpty() && std::isdigit(static_cast<unsigned char>(mapped[0])));
    result += wrap ? "Vec('" + mapped.str() + "')" : mapped.str();
    if (display)
      *display += mapped.view();
  }
  return YString(std::move(result));
}

// Parses the definitions of the line, ties them to the current instance, then enters and lists
// them. While deck.enteringCallParams is set the middle step is skipped, so names and values go in
// as parsed.
void enterParamControl(Deck& deck, NetlistLine& line, Circ& circ) {
  SubcktContext& context = deck.currentExpansion->context();
  const char* cursor = nullptr;
  keywordOf(line, cursor);
  ParamScanFlags flags;
  flags.distributionFunctions = circ.getBoolOption("mcHspice");
  flags.unquotedExpressions = !circ.getBoolOption("disableUnquotedParamExpr");
  std::list<ParamDefinition> definitions;
  circ.parseParamDefinitionText(YString(cursor), line, definitions, flags);
  // This one reversal sets the order that qualification, substitution, entry and listing all
  // follow.
  definitions.reverse();
  if (!deck.enteringCallParams) {
    // The path is tested only when there is something to define. A path such as X1-a is refused
    // for its minus sign; the error is recorded on the line and the steps below still run.
    const YString path = context.instancePath();
    if (!definitions.empty() && path.str().find_first_of(kIllegalPathCharacters) != std::string::npos)
      line.addError("Illegal subcircuit reference - '%s'.\nThe characters: '%s'\nmay not be used to call a "
                    "subcircuit that uses parameters",
                    path, kIllegalPathCharacters);
    qualifyParamDefinitionNames(definitions, context.getParamNames(), path);
    circ.substituteParamDefinitions(definitions, context, context.getParamNames(), line.dialect);
  }
  circ.enterParamDefinitions(definitions, line, line.kind == lkLibraryParam, context);
  for (const ParamDefinition& definition : definitions)
    deck.addToExpandedListing(definition.toParamLine(YString()));
}

// The deck is unused here and in the two option handlers below, but the EntryHandler signature
// requires it.
void enterAnalysisControl(Deck&, NetlistLine& line, Circ& circ) { enterAnalysisLine(line, circ); }

void enterOptionsControl(Deck&, NetlistLine& line, Circ& circ) { circ.enterOptionsLine(line, false, nullptr); }

void enterOptforceControl(Deck&, NetlistLine& line, Circ& circ) { circ.enterOptionsLine(line, true, nullptr); }

void enterKeepControl(Deck& deck, NetlistLine& line, Circ& circ) {
  SubcktContext& context = deck.currentExpansion->context();
  std::string expanded = ".keep";
  const char* cursor = nullptr;
  keywordOf(line, cursor);
  for (YString word = sp_GetToken(cursor, kNetlistDelimiters); !word.isEmpty();
       word = sp_GetToken(cursor, kNetlistDelimiters)) {
    // The caret is taken off before the mapping and put back after it, so ^n1 is looked up as n1.
    const bool exclusion = word[0] == '^';
    const YString mapped = context.mapNodeName(exclusion ? YString(word.str().substr(1)) : word, false);
    const YString pattern(exclusion ? "^" + mapped.str() : mapped.str());
    circ.addKeep(pattern);
    expanded += " " + pattern.str();
  }
  deck.addToExpandedListing(YString(expanded));
}

void enterGraphControl(Deck& deck, NetlistLine& line, Circ& circ) {
  const char* cursor = nullptr;
  std::string expanded = keywordOf(line, cursor).str();
  YString signal = groupedWord(cursor);
  if (signal.isEmpty()) {
    line.addWarning("No signal or expression specified for .GRAPH control");
    return;
  }
  // Ground is refused before any mapping and only as a plain word; an expression such as {0} goes
  // on.
  if (signal == "0" || signal == ":0") {
    line.addWarning("Cannot plot ground node");
    return;
  }
  // The other words are gathered before the signal is translated, because noexpand may stand
  // anywhere among them and changes how the signal is mapped.
  std::vector<YString> after;
  for (YString word = sp_GetQuotedToken(cursor, kNetlistDelimiters, "\"\""); !word.isEmpty();
       word = sp_GetQuotedToken(cursor, kNetlistDelimiters, "\"\""))
    after.push_back(std::move(word));
  bool noExpand = false;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i].equalsNoCase("noexpand")) {
      // Only the first noexpand counts, and it needs the word true after it; as the last word it
      // leaves the flag false.
      noExpand = i + 1 < after.size() && after[i + 1].equalsNoCase("true");
      break;
    }
  bool isExpression = false;
  translateGraphExpression(deck, circ, signal, isExpression, expanded, noExpand);
  std::vector<YString> words{signal};
  for (const YString& word : after) {
    words.push_back(word);
    expanded += " " + word.str();
  }
  deck.addToExpandedListing(YString(expanded));
  circ.addGraph(words, line, isExpression, deck.currentExpansion->context().instancePath(), 1);
}

void enterTraceControl(Deck& deck, NetlistLine& line, Circ& circ) {
  const char* cursor = nullptr;
  const YString keyword = keywordOf(line, cursor);
  std::vector<YString> words = sp_SplitTokens(cursor, kNetlistDelimiters);
  if (words.empty()) {
    line.addError("No trace specified for .TRACE control");
    return;
  }
  // The last word is left as written: of "a b 3" the words a and b are mapped and 3 is kept.
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    words[i] = deck.currentExpansion->context().mapNodeName(words[i], false);
  std::string expanded = keyword.str();
  for (const YString& word : words)
    expanded += " " + word.str();
  deck.addToExpandedListing(YString(expanded));
  circ.addTraceRequests(words, line);
}

// The name passed here and in the next three handlers is the listing keyword, the word in the
// error texts and the name handed to setNodeParams.
void enterNodesetControl(Deck& deck, NetlistLine& line, Circ& circ) { enterNodeParams(deck, line, circ, "NODESET"); }
void enterIcControl(Deck& deck, NetlistLine& line, Circ& circ) { enterNodeParams(deck, line, circ, "IC"); }
void enterNoconvControl(Deck& deck, NetlistLine& line, Circ& circ) { enterNodeParams(deck, line, circ, "NOCONV"); }
void enterAbstolControl(Deck& deck, NetlistLine& line, Circ& circ) { enterNodeParams(deck, line, circ, "ABSTOL"); }

void enterLinkControl(Deck& deck, NetlistLine& line, Circ& circ) {
  SubcktContext& context = deck.currentExpansion->context();
  const char* cursor = nullptr;
  keywordOf(line, cursor);
  YString first = sp_GetToken(cursor, kNetlistDelimiters);
  YString second = sp_GetToken(cursor, kNetlistDelimiters);
  // A link with fewer than two names is dropped without a message.
  if (first.isEmpty() || second.isEmpty())
    return;
  first = context.mapNodeName(first, false);
  second = context.mapNodeName(second, false);
  if (circ.circuit())
    CKTaddNodeAlias(circ.circuit(), first.c_str(), second.c_str());
}
