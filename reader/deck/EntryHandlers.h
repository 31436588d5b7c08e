// The entry-time handlers of the line kinds and the table that dispatches
// the stored lines to them once per expansion.
#pragma once

#include <cstdint>
#include <string>

#include "devicetypes/LineKind.h"
#include "platform/support/YString.h"

class Circ;
class Deck;
class ExpansionFrame;
class NetlistLine;

using EntryHandler = void (*)(Deck& deck, NetlistLine& line, Circ& circ);

struct EntryHandlerRow {
  EntryHandler handler;
  LineKind kind;
};

// The row of a line kind, searched from the last row; null when the kind
// has no entry-time work.
const EntryHandlerRow* findEntryHandler(std::int32_t kind);

void enterDeviceLine(Deck& deck, NetlistLine& line, Circ& circ);
void enterSubcktCallLine(Deck& deck, NetlistLine& line, Circ& circ);
void enterParamControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterFuncControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterAnalysisControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterOptionsControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterOptforceControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterKeepControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterGraphControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterTraceControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterNodesetControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterIcControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterNoconvControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterAbstolControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterLinkControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterPrintControl(Deck& deck, NetlistLine& line, Circ& circ);
void enterMeritControl(Deck& deck, NetlistLine& line, Circ& circ);

// A .GRAPH signal translated for the current expansion: a quoted or braced
// one as an expression over result vectors (`isExpression` set), another as
// a node name. Its text, after a blank (braced when an expression), is
// appended to `expanded`.
void translateGraphExpression(Deck& deck, Circ& circ, YString& signal, bool& isExpression, std::string& expanded,
                              bool noExpand);

// An angle-bracket expression with its names mapped for the expansion and
// joined without blanks; names that hold expression characters become
// Vec('name'). The display text, when given, receives the names unwrapped.
YString translateAngleExpression(const YString& expression, ExpansionFrame& frame, YString* display);
// The text holds a character that keeps it from standing as a plain vector name.
bool holdsExpressionCharacter(const std::string& text);
// A word of expression characters only (its first two characters).
bool isOperatorWord(const YString& word);
