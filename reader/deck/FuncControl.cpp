// The .func line at entry time: its function defined for the current
// expansion, its text as entered added to the expanded listing.
#include <string>

#include "reader/analysis/FuncDefinition.h"
#include "reader/deck/Deck.h"
#include "reader/deck/EntryHandlers.h"
#include "reader/deck/ExpansionFrame.h"
#include "reader/entry/Circ.h"
#include "reader/line/NetlistLine.h"

void enterFuncControl(Deck& deck, NetlistLine& line, Circ& circ) {
  const std::string& text = line.text.str();
  const std::size_t keyword = text.find_first_not_of(" \t");
  const std::size_t after = keyword == std::string::npos ? std::string::npos : text.find_first_of(" \t", keyword);
  const YString definition(after == std::string::npos ? std::string() : text.substr(after));
  YString listing;
  const int status =
      enterFuncDefinition(definition, circ, line.getDialect(), deck.currentExpansion->context(), listing, false);
  if (status == funcDefinitionBadArguments)
    line.addError("Bad arguments in .FUNC declaration");
  else if (status == funcDefinitionBadBody)
    line.addError("Bad expression definition in .FUNC declaration");
  deck.addToExpandedListing(listing);
}
