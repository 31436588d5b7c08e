// The read-time handlers of the line kinds and the table that dispatches
// lines to them while a deck is read.
#pragma once

#include <cstdint>

#include "devicetypes/LineKind.h"

class Deck;
class NetlistLine;
class Source;

// Runs while a line is read; may rewrite it, and sets `needsPreprocessing`
// for lines that only the netlist preprocessor can read.
using ReadHandler = void (*)(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);

struct ReadHandlerRow {
  ReadHandler handler; // may be null: the line is only stored
  LineKind kind;
  bool topLevelOnly;         // dropped inside a subcircuit definition
  bool controlLine;          // stored at the top level wherever it stands
  std::int32_t entryPhase;   // higher phases are entered first
  bool anySimulatorSection;  // handled in sections of other simulators too
};

// The row of a line kind, searched from the last row; null when the kind
// has none (the line is read and dropped).
const ReadHandlerRow* findReadHandler(std::int32_t kind);

// Device lines.
void readDeviceLine(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readVoltageControlledSourceLine(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readCurrentControlledSourceLine(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readCouplingLine(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
// Definitions.
void readSubcktCallLine(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readSubcktControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readBlockControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readEndsControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readModelControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readGlobalControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readParamControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readFuncControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
// Controls that act while the netlist is read.
void readLibControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readFileControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readTempControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readSimulatorControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readMapControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readVarControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readPostProcessControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
// The optimiser's parameters and goals.
void readOptimiserControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
void readOptspecControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing);
