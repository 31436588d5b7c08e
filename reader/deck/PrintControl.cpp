// The .print line at entry time: each item becomes a print request of the
// circuit description, voltage and current functions rewritten into result
// vector names (kept) and the front-end wrappers of the analysis.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "reader/deck/Deck.h"
#include "reader/deck/EntryHandlers.h"
#include "reader/deck/ExpansionFrame.h"
#include "reader/entry/Circ.h"
#include "reader/entry/SubcktContext.h"
#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "platform/support/Tokenizer.h"

namespace {

// Turns a .PRINT line into print requests in one pass over its text. The word after the keyword
// picks the analysis; then a name directly followed by '(' is looked up in the function table and
// rewritten into vector names, while any other item is translated as an expression. The helpers
// share one cursor by reference, so each has to leave it on the character that the next step
// tests. The expanded text grows beside the requests and reaches the listing unless the analysis
// word or a function is refused.
constexpr std::int32_t kTran = 0;
constexpr std::int32_t kDc = 1;
constexpr std::int32_t kAc = 3;
constexpr std::int32_t kNoise = 4;
constexpr std::int32_t kTf = 6;

struct PrintAnalysisRow {
  const char* word;
  std::int32_t analysisId;
};

constexpr std::array<PrintAnalysisRow, 5> PrintAnalysisTable = {{
    {"TRAN", kTran}, {"DC", kDc}, {"AC", kAc}, {"NOISE", kNoise}, {"TF", kTf},
}};

struct PrintFunctionRow {
  const char* name;
  const char* wrapper; // front-end function around the value; empty for none
  const char* suffix;  // device-current vector suffix; empty for none
  std::int32_t analysisId;
};

// A name may have one row per analysis with a different result: V(out) stays out under TRAN but
// becomes Mag(out) under AC. TF has no row, so under TF a function item is always rejected.
constexpr std::array<PrintFunctionRow, 28> PrintFunctionTable = {{
    {"V", "", "", kTran},           {"V", "Mag", "", kAc},          {"VM", "Mag", "", kAc},
    {"VP", "Phase", "", kAc},       {"VR", "Re", "", kAc},          {"VI", "Im", "", kAc},
    {"VDB", "dB", "", kAc},         {"VG", "GroupDelay", "", kAc},  {"I", "", "#p", kTran},
    {"IB", "", "#b", kTran},        {"IC", "", "#c", kTran},        {"ID", "", "#d", kTran},
    {"IE", "", "#e", kTran},        {"IG", "", "#g", kTran},        {"IS", "", "#s", kTran},
    {"IB", "Mag", "#b", kAc},       {"IC", "Mag", "#c", kAc},       {"ID", "Mag", "#d", kAc},
    {"IE", "Mag", "#e", kAc},       {"IG", "Mag", "#g", kAc},       {"IS", "Mag", "#s", kAc},
    {"IM", "Mag", "#p", kAc},       {"IP", "Phase", "#p", kAc},     {"IR", "Re", "#p", kAc},
    {"II", "Im", "#p", kAc},        {"IDB", "dB", "#p", kAc},       {"IG", "GroupDelay", "#p", kAc},
    {"DB", "dB", "", kNoise},
}};

// Separators between items; '(' and ')' end an item too.
constexpr const char* kItemDelimiters = " \t=,()";
// Separators inside a function's parentheses.
constexpr const char* kArgumentBlanks = " \t=";
// Unlike the blanks above, this set holds the comma and the parentheses: they end an argument but
// are not skipped, so the caller can still test which one stopped it.
constexpr const char* kArgumentDelimiters = " \t=(),";

const PrintAnalysisRow* findPrintAnalysis(const YString& word) {
  for (const PrintAnalysisRow& row : PrintAnalysisTable)
    if (word.equalsNoCase(row.word))
      return &row;
  return nullptr;
}

// Searched from the last row, so that in AC "IG" is the group delay of the
// device current.
const PrintFunctionRow* findPrintFunction(const YString& name, std::int32_t analysisId) {
  // DC has no rows of its own and borrows those of TRAN.
  const std::int32_t id = analysisId == kDc ? kTran : analysisId;
  for (auto row = PrintFunctionTable.rbegin(); row != PrintFunctionTable.rend(); ++row)
    if (row->analysisId == id && name.equalsNoCase(row->name))
      return &*row;
  return nullptr;
}

// Tells a function that exists for another analysis from an unknown one; it serves only to choose
// the error message.
const PrintFunctionRow* findPrintFunctionAnyAnalysis(const YString& name) {
  for (auto row = PrintFunctionTable.rbegin(); row != PrintFunctionTable.rend(); ++row)
    if (name.equalsNoCase(row->name))
      return &*row;
  return nullptr;
}

bool isAllDigits(const std::string& text) {
  // The cast is needed because isdigit is undefined for negative char values. An empty string
  // counts as all digits.
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

void skip(const char*& cursor, const char* characters) {
  // strchr also finds the terminating zero of the set, so without the first test the loop would
  // run past the end of the line.
  while (*cursor != '\0' && std::strchr(characters, *cursor) != nullptr)
    ++cursor;
}

// The next item; a group between quotes or braces is one item and comes
// without its enclosing characters. The cursor is left on the character
// that ended the item.
YString nextItem(const char*& cursor) {
  skip(cursor, " \t=,");
  const YString item = sp_GetQuotedToken(cursor, kItemDelimiters, "\"\"''{}");
  const std::string& text = item.str();
  // The length test keeps a lone quote from being taken for both the opening and the closing one.
  const bool group = text.size() >= 2 && ((text.front() == '"' && text.back() == '"') ||
                                          (text.front() == '\'' && text.back() == '\'') ||
                                          (text.front() == '{' && text.back() == '}'));
  return group ? YString(text.substr(1, text.size() - 2)) : item;
}

YString nextArgument(const char*& cursor) {
  skip(cursor, kArgumentBlanks);
  return sp_GetToken(cursor, kArgumentDelimiters);
}

// A mapped vector name as the front end's expressions read it.
std::string vectorTerm(const YString& mapped) {
  // A node named 12 becomes :12, so that an expression does not take it for a number; a name with
  // operator characters is wrapped in Vec('...') so that it is not taken apart.
  if (isAllDigits(mapped.str()))
    return ":" + mapped.str();
  if (holdsExpressionCharacter(mapped.str()))
    return "Vec('" + mapped.str() + "')";
  return mapped.str();
}

// Maps a name through the current expansion's context and asks the circuit to keep that vector, so
// that the data a print request refers to is there to be printed.
YString mapAndKeep(SubcktContext& context, Circ& circ, const std::string& name) {
  const YString mapped = context.mapNodeName(YString(name), false);
  circ.addKeep(mapped);
  return mapped;
}

// Rejected abandons the whole line without listing it; BadSyntax stops at the bad item but still
// lists what was entered before it. Print requests already added stay in both cases.
enum class ItemResult { Entered, Rejected, BadSyntax };

// A function item; the cursor is on its '('.
ItemResult enterFunctionItem(Deck& deck, NetlistLine& line, Circ& circ, const YString& function,
                             const YString& analysisWord, std::int32_t analysisId, const char*& cursor,
                             std::string& expanded) {
  const PrintFunctionRow* row = findPrintFunction(function, analysisId);
  if (!row) {
    // VM under TRAN gets the first message, since it has an AC row; a name with no row at all gets
    // the second.
    if (findPrintFunctionAnyAnalysis(function))
      line.addError("Function '%s' cannot be used for %s analysis in .PRINT control", function, analysisWord);
    else
      line.addError("Unknown function '%s' in .PRINT control", function);
    return ItemResult::Rejected;
  }
  ++cursor;
  const YString first = nextArgument(cursor);
  skip(cursor, kArgumentBlanks);
  YString second;
  // Indexing the first character is valid because a row was found, and no row has an empty name.
  const bool currentFunction = function[0] == 'I' || function[0] == 'i';
  if (*cursor == ',' && !currentFunction) {
    ++cursor;
    second = nextArgument(cursor);
    skip(cursor, kArgumentBlanks);
  }
  // Current functions take one argument: in I(R1,R2) the comma was not consumed above, so the item
  // fails here. Nothing has been kept or printed for it yet.
  if (*cursor != ')' || first.isEmpty()) {
    line.addError("Bad syntax in .PRINT control");
    return ItemResult::BadSyntax;
  }
  ++cursor;
  SubcktContext& context = deck.currentExpansion->context();
  // The suffix goes on before the mapping, so that the whole vector name is mapped: I(R1) under
  // TRAN looks up R1#p.
  const YString firstName = mapAndKeep(context, circ, first.str() + row->suffix);
  std::string display = function.str() + "(" + firstName.str();
  std::string expression = vectorTerm(firstName);
  if (!second.isEmpty()) {
    const YString secondName = mapAndKeep(context, circ, second.str());
    display += "," + secondName.str() + ")";
    // With two arguments the value is a difference: V(a,b) gives the expression a-b, is listed as
    // {a-b} to hold it together as one item, and is displayed as V(a,b), with the mapped names in
    // each.
    expression += "-" + vectorTerm(secondName);
    expanded += " {" + expression + "}";
  } else {
    display += ")";
    expanded += " " + expression;
  }
  // The wrapper encloses the finished term, so under AC VDB(a,b) becomes dB(a-b), the dB of the
  // difference and not a difference of dB values.
  if (*row->wrapper != '\0')
    expression = std::string(row->wrapper) + "(" + expression + ")";
  circ.addPrint(YString(expression), analysisId, YString(display));
  return ItemResult::Entered;
}

void enterExpressionItem(Deck& deck, NetlistLine& line, Circ& circ, const YString& item, std::int32_t analysisId,
                         std::string& expanded) {
  const std::string& text = item.str();
  YString expression;
  YString display;
  // An item in angle brackets has its own translation, which also supplies the display text. In
  // the other branch the node names are mapped for the line's dialect and the result serves as its
  // own label.
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
    expression = translateAngleExpression(YString(text.substr(1, text.size() - 2)), *deck.currentExpansion, &display);
  } else {
    expression = circ.mapExpressionNodes(item, deck.currentExpansion->context(), line.getDialect());
    display = expression;
  }
  expanded += " " + expression.str();
  circ.addPrint(expression, analysisId, display);
}

} // namespace

void enterPrintControl(Deck& deck, NetlistLine& line, Circ& circ) {
  const char* cursor = line.text.c_str();
  const YString keyword = sp_GetToken(cursor, kNetlistDelimiters);
  const YString analysisWord = sp_GetToken(cursor, kNetlistDelimiters);
  std::string expanded = keyword.str() + " " + analysisWord.str();
  const PrintAnalysisRow* analysis = findPrintAnalysis(analysisWord);
  if (!analysis) {
    line.addError("Invalid or missing analysis type in .PRINT control");
    return;
  }
  // An empty item ends the loop, so progress depends on nextItem moving the cursor past each item
  // it returns.
  for (YString item = nextItem(cursor); !item.isEmpty(); item = nextItem(cursor)) {
    // Only a '(' standing right after the name makes the item a function, because nextItem stops
    // on the character that ended it.
    if (*cursor == '(') {
      const ItemResult result =
          enterFunctionItem(deck, line, circ, item, analysisWord, analysis->analysisId, cursor, expanded);
      if (result == ItemResult::Rejected)
        return;
      if (result == ItemResult::BadSyntax)
        break;
    } else {
      enterExpressionItem(deck, line, circ, item, analysis->analysisId, expanded);
    }
  }
  deck.addToExpandedListing(YString(expanded));
}
