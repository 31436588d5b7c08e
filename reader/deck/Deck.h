// Everything one simulation run reads from its netlist: the title, every
// logical line, the definition scopes with their subcircuits and models, the
// names of parameters, functions and global nodes, the library files, and the
// messages of the read. Read once, completed by the library pass, then
// entered into a fresh circuit description for every analysis.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "reader/deck/DeckScope.h"
#include "reader/deck/ExpansionFrame.h"
#include "reader/entry/CircuitEntry.h"
#include "reader/line/NetlistLine.h"
#include "reader/source/GeneratedDefinition.h"
#include "reader/source/SourceServices.h"
#include "platform/support/EmbeddedFile.h"
#include "platform/support/SymbolLoc.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "statistics/optimiser/OptimiserSpec.h"

class Circ;
class DeviceDatabaseInterface;
class ModelMapTable;
class Source;

// How the input deck is listed (bits 0 to 4 of run control's listing word).
struct ListingFlags {
  ListingFlags() = default;
  explicit ListingFlags(int bits)
      : withPosition(bits & 1), skipEmpty(bits & 2), noHeading(bits & 4), noTitle(bits & 8),
        skipAnalysisLines(bits & 16) {}

  bool withPosition = false;      // each line with its file and line number
  bool skipEmpty = false;         // lines as read, not as rewritten; no empty lines
  bool noHeading = false;         // the title line in place of the boxed heading
  bool noTitle = false;           // with noHeading: no title line either
  bool skipAnalysisLines = false; // leave out analysis lines
};

// A script command that run control executes after the analysis.
struct PostProcessCommand {
  YString command;
  std::int32_t kind = 3;
};

class Deck {
public:
  Deck(DeviceDatabaseInterface* devices, CircuitEntry& entry);
  ~Deck();
  Deck(const Deck&) = delete;
  Deck& operator=(const Deck&) = delete;

  // Reading. The netlist file's first line is the title; a non-empty end text
  // is read last and replaces the netlist's own analysis lines.
  bool readNetlistFile(const YString& path, const YString& endText);
  void readStringList(const std::vector<YString>& texts);
  void readSource(Source& source, const YString& endText);
  // The handler of .ends; also closes the scopes still open at the end.
  void closeScope(NetlistLine* line, Source* source, bool* needsPreprocessing);
  // Puts the lists in reading order and the top-level lines in entry order,
  // and refuses the subcircuit calls that would take the circuit to more
  // devices than the memory of the machine holds.
  void finishRead();

  // The library pass: closes the scopes still open and imports the missing
  // subcircuits, models and parameters from the library files; true when
  // the last pass over a library found every missing subcircuit and model.
  bool searchLibraries(FILE* echoFile);

  // Entry. Enters every line into the description for the analysis card.
  void enter(Circ& circ, FILE* listFile, const YString& cardText);
  // A description with no node besides ground gets a resistor to a node of its own.
  void enterDummyNode(Circ& circ);
  // The bridge devices the co-simulators ask for; false when one fails.
  bool enterBridges(Circ& circ, FILE* listFile, FILE* libraryEcho);
  // Lines given outside the netlist, read as a deck of their own that sees
  // this deck's models, entered into the same description.
  void enterAuxiliaryLines(const std::vector<YString>& texts, Circ& circ, FILE* listFile, FILE* libraryEcho);
  // Enters the analysis lines into a scratch description; false when one
  // of them has an error.
  bool checkAnalysisLines(DeviceDatabaseInterface* devices);
  // Once the circuit of the run's only analysis is entered and nothing will
  // enter or list the deck again, drops every line but those the run's
  // reports still read: lines with messages and analysis lines. The
  // subcircuit bodies and the top-level list are emptied with them.
  void keepReportedLinesOnly();
  // Lines of the top level, subcircuit calls counted by their definitions
  // (a refused call counts nothing).
  int countDeviceLines();
  void getAnalysisLines(std::vector<NetlistLine*>& out);
  int countAnalysisLines();
  YString getAnalysisCardText() const { return analysisCard; }
  YString getEmbeddedFilePath(const YString& name) const { return embeddedFiles->findPath(name); }

  // Listings and reports.
  void listInputDeck(FILE* file, ListingFlags flags);
  // Each line's error report, then the deck's own messages; true when some
  // line had messages.
  bool printMessages(FILE* file);
  bool hasErrors() const;
  bool hasWarnings() const;

  // The services every source of this deck uses.
  SourceServices sourceServices();

  // Registers a token of the line as the name of a model the line may use;
  // false for texts that cannot be model names (quoted, braced, "0", and
  // numbers unless `numericNamesAllowed`).
  bool addModelReference(NetlistLine& line, const YString& token, bool numericNamesAllowed);
  // Makes the line refer to the subcircuit the token names ("<group>name"
  // names "name" with a prefix).
  void addSubcktReference(NetlistLine& line, const YString& token);
  // Opens the body of a .subckt or .block definition.
  void openDefinition(NetlistLine& line);
  void addToExpandedListing(const YString& text) { expandedLines.push_back(text); }
  // Text generated for a rewritten line; read before the rest of the source.
  void addGeneratedDefinition(std::shared_ptr<GeneratedDefinition> definition) {
    generatedDefinitions.push_back(std::move(definition));
  }

  // The read state; the handlers of the line kinds work on it.
  YString title;
  DeckScope* currentScope;
  std::unique_ptr<DeckScope> topScope;
  ExpansionFrame* currentExpansion;
  std::unique_ptr<ExpansionFrame> topExpansion;
  LineList topLines;
  std::deque<NetlistLine> allLines; // owns every stored line; a deque keeps their addresses
  std::vector<NetlistLine*> listedLines; // in reading order, for the listing and the reports
  std::list<NetlistLine*> analysisLines;
  std::vector<DeckScope*> scopeStack;
  std::vector<ExpansionFrame*> expansionStack;
  NameSet globalNodes;
  NameSet paramNames;
  NameSet functionNames;
  std::list<YString> libraryFiles;
  std::list<YString> expandedLines;
  std::list<std::shared_ptr<GeneratedDefinition>> generatedDefinitions; // in the order added
  std::list<YString> referencedNames;
  std::vector<SymbolLoc> importsInProgress; // library definitions being read, outermost first
  SharedEmbeddedFileList embeddedFiles;
  bool importingParams = false;
  bool enteringCallParams = false; // while the parameters of a subcircuit call are entered
  YString analysisCard;
  std::list<YString> messages;
  std::int32_t simulatorSection = 1;
  std::vector<PostProcessCommand> postProcessLines;
  // What the ".optimiser" and ".optspec" lines ask of an optimisation.
  YRef<OptimiserSpec> optimiserSpec = YRef<OptimiserSpec>::make();
  std::shared_ptr<ModelMapTable> modelMap;
  NameSet diagnosticsSeen;
  DeviceDatabaseInterface* deviceDatabase;
  CircuitEntry& entry;

private:
  // A line the deck adds to the netlist: its text, the netlist line that
  // caused it (null when none did) and the note that tells the line's
  // messages apart from that line's own.
  struct GeneratedLine {
    YString text;
    NetlistLine* origin;
    std::string note;
  };
  // Reads and enters the lines as a deck of their own that sees this deck's
  // models; their messages go to the lines that caused them, else to the
  // description's errors.
  void enterGeneratedLines(const std::vector<GeneratedLine>& lines, Circ& circ, FILE* listFile, FILE* libraryEcho);

  void readLoop(Source& source, const YString& endText);
  // Every top-level subcircuit call from the one whose expansion takes the
  // circuit past the bound gets an error, so it is not expanded.
  void limitExpansion();
  // An error on the opening line of the innermost definition still open at
  // the end of the netlist.
  void reportUnterminatedDefinition();
  // Stores a line that is not entered, for the listing and its messages.
  void keepForMessages(const NetlistLine& line);
  // Lines of the Tarvix dialect: translated by the netlist preprocessor,
  // then read like netlist text.
  void preprocessLines(std::list<NetlistLine*>& pending);
};
