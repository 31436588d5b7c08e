// The library pass of a deck: the subcircuits, models and parameters that the
// netlist uses but does not define are read from its library files, through
// the deck's own read loop.
#pragma once

#include <cstdio>

#include "platform/support/MessageHandler.h"
#include "platform/support/SymbolLoc.h"
#include "platform/support/YString.h"

class Deck;
class DeckScope;
class ModelLibrary;
class NetlistLine;
class Source;
class SubcktRefList;

// Prints each distinct diagnostic once per deck, whatever its kind.
class DiagMessageHandler : public MessageHandler {
public:
  explicit DiagMessageHandler(Deck& deck) : deck_(deck) {}
  void emit(Kind kind, const std::string& text) override;

private:
  Deck& deck_;
};

// A pass per library file until one finds everything missing from the
// references and models given.
bool importDefinitions(Deck& deck, ModelLibrary& library, FILE* echoFile, SubcktRefList& references,
                       DeckScope& scope);
// Reads the definition at the location as netlist text, renamed to `name`;
// false when it is not read: it is being read already (a definition that
// uses itself) or its file cannot be opened.
bool importDefinition(Deck& deck, const SymbolLoc& location, const YString& name, FILE* echoFile);
// Imports the library .param lines that define names the read text refers to.
void importParams(Deck& deck, ModelLibrary& library, FILE* echoFile);
// Searches the definitions a library subcircuit uses in its own file first,
// unless library definitions already nest deep.
void importEmbeddedDefinitions(Deck& deck, const NetlistLine& endsLine, Source& source, DeckScope& scope);
