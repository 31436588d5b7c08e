// Import of missing definitions from library files.
#include "reader/deck/LibraryImport.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "reader/deck/Deck.h"
#include "reader/source/Source.h"
#include "platform/support/PathNames.h"
#include "platform/support/PrintfArg.h"
#include "platform/support/UserOptions.h"
#include "platform/modelindex/ModelLibrary.h"

namespace {

MakeOption libraryDiagnostics("LibraryDiagnostics", UserOptionType::String, "", 0, false);

// One library .param definition to import.
struct ParamImport {
  SymbolLoc location;
  YString text;
  // Counts the library groups from 1 in the order findLibraryParam walks them; -1 until set.
  int libraryRank = -1;
};

// Library definitions read inside one another (a definition's own
// definitions are looked for in its file as it closes) nest no deeper, so
// that a long chain of definitions does not exhaust the stack.
constexpr std::size_t kMostNestedImports = 64;

// Tells whether two finds are the same stretch of the same file. It stops a definition from being
// read inside itself and a .param line from being imported twice.
bool sameLocation(const SymbolLoc& a, const SymbolLoc& b) {
  return a.path == b.path && a.startOffset == b.startOffset && a.endOffset == b.endOffset;
}

// Restores library order: rank 1 at offset 900 comes before rank 2 at offset 10, and within one
// rank the smaller offset comes first.
bool compareParamImports(const ParamImport& a, const ParamImport& b) {
  if (a.libraryRank != b.libraryRank)
    return a.libraryRank < b.libraryRank;
  return a.location.startOffset < b.location.startOffset;
}

YString fileNameWithExtension(const YString& path) {
  const PathName parts = sp_SplitPath(path.c_str());
  return YString(parts.name.str() + parts.extension.str());
}

LibraryDefinitionKind libraryKindOf(std::int32_t lineKind) {
  return lineKind == lkDeviceX ? LibraryDefinitionKind::Subcircuit
         : lineKind == lkParam ? LibraryDefinitionKind::Parameter
                               : LibraryDefinitionKind::Model;
}

// Rewinds and moves the library's group position, so it must not be called inside another walk
// over the groups. On success rank is the number of the group that held the name; on failure the
// location is not to be used.
bool findLibraryParam(ModelLibrary& library, const YString& name, SymbolLoc& location, int& rank) {
  library.rewindGroups();
  rank = 0;
  int pins = 0;
  while (library.nextGroup()) {
    ++rank;
    if (library.findDefinition(location, pins, name, LibraryDefinitionKind::Parameter, 1, YString()))
      return true;
  }
  return false;
}

// One pass over the subcircuit references; new references made by the
// imported text are walked too.
bool importSubcircuits(Deck& deck, ModelLibrary& library, FILE* echoFile, SubcktRefList& references) {
  bool complete = true;
  for (bool grown = true; grown;) {
    grown = false;
    // Imports inside this loop may append to the list being walked, so its iterators have to
    // survive growth.
    for (SubcktDefRef& reference : references) {
      // A definition whose text did not define its name is not read again.
      if (reference.isDefined() || reference.isImported())
        continue;
      SymbolLoc location;
      int pins = 0;
      if (!library.findDefinition(location, pins, reference.getQualifiedName(), LibraryDefinitionKind::Subcircuit,
                                  1, fileNameWithExtension(reference.getOrigin()))) {
        // Missing from this group only; importDefinitions tries the next group.
        complete = false;
        continue;
      }
      const std::size_t before = references.size();
      // Marked before the read, so a text that fails to define the name is not read again on the
      // next round.
      reference.setImported();
      if (importDefinition(deck, location, reference.getName(), echoFile) && !reference.isDefined())
        deck.messages.push_back(YString(PrintfBuf::printf(
            "Sub-circuit '%s' in file '%s' (line %d) cannot be read: its .SUBCKT line does not define it",
            {reference.getName(), location.path, location.lineNumber + 1})));
      grown = grown || references.size() > before;
    }
  }
  return complete;
}

// One pass over the models not yet defined; models the imported text refers
// to are looked for too, each once.
bool importModels(Deck& deck, ModelLibrary& library, FILE* echoFile, DeckScope& scope) {
  bool complete = true;
  // Lives for one call, so each model is looked up once per group and gets a new try in the next.
  // It also ends the loop: a round that finds no untried model returns.
  std::set<const ModelDef*> tried;
  for (;;) {
    // Collected first and imported afterwards, because reading a definition can add models to the
    // scope while forEach is still walking it.
    std::vector<ModelDefRef> missing;
    scope.models.forEach([&](const ModelDefRef& model, const ModelDefRef&) {
      if (!model.isDefined() && tried.insert(model.get()).second)
        missing.push_back(model);
    });
    if (missing.empty())
      return complete;
    for (const ModelDefRef& model : missing) {
      SymbolLoc location;
      int pins = 0;
      if (library.findDefinition(location, pins, model.getName(), libraryKindOf(model.getLineKind()), 1,
                                 fileNameWithExtension(model.getQualifier())))
        importDefinition(deck, location, model.getName(), echoFile);
      else
        complete = false;
    }
  }
}

} // namespace

// The set of seen texts belongs to the deck, so a message is held back even when another handler
// of the same deck printed it.
void DiagMessageHandler::emit(Kind, const std::string& text) {
  if (!deck_.diagnosticsSeen.insert(text).second)
    return;
  // The text is passed as an argument, so a percent sign in it is not taken as a format.
  qz_printf("%s", text);
}

bool Deck::searchLibraries(FILE* echoFile) {
  // Scopes still open at the end of the netlist are reported and closed first, so that the library
  // search works on the top scope. The loop relies on closeScope removing one scope each time.
  while (!scopeStack.empty()) {
    reportUnterminatedDefinition();
    closeScope(nullptr, nullptr, nullptr);
  }
  // Declared before the library that keeps its address, so it is destroyed after it.
  DiagMessageHandler handler(*this);
  const YString diagnostics = sp_GetStringOption("LibraryDiagnostics");
  const bool on = diagnostics.equalsNoCase("full") || diagnostics.equalsNoCase("partial");
  ModelLibrary library(std::vector<YString>(libraryFiles.begin(), libraryFiles.end()), on, &handler);
  library.loadLibrary();
  return importDefinitions(*this, library, echoFile, topScope->subcktRefs, *topScope);
}

bool importDefinitions(Deck& deck, ModelLibrary& library, FILE* echoFile, SubcktRefList& references,
                       DeckScope& scope) {
  library.rewindGroups();
  bool done = false;
  bool result = false;
  while (!done && library.nextGroup()) {
    // Both passes run for each group, and their results are combined only afterwards; joined
    // directly by &&, a missing subcircuit would keep the models of this group from being read.
    // Subcircuits go first because their text may refer to further models.
    const bool subcircuits = importSubcircuits(deck, library, echoFile, references);
    const bool models = importModels(deck, library, echoFile, scope);
    done = result = subcircuits && models;
  }
  // Runs after the group loop, since it moves the group position and needs the names that the
  // imported texts refer to.
  importParams(deck, library, echoFile);
  return result;
}

bool importDefinition(Deck& deck, const SymbolLoc& location, const YString& name, FILE* echoFile) {
  std::vector<SymbolLoc>& reading = deck.importsInProgress;
  // A definition that uses itself: the use binds to the definition being
  // read, as in the netlist, and its expansion reports the recursion.
  if (std::any_of(reading.begin(), reading.end(), [&](const SymbolLoc& open) { return sameLocation(open, location); }))
    return false;
  SymLibStream stream(location, name, 0);
  if (!stream.isOpen())
    return false;
  // Pushed only once the stream is open, so the early returns leave the list balanced. Reading can
  // lead back into this function, which then sees this location as in progress.
  reading.push_back(location);
  if (echoFile)
    std::fprintf(echoFile, "** Imported from: %s\n", location.path.c_str());
  Source source(&stream, echoFile, deck.sourceServices());
  deck.readSource(source, YString());
  reading.pop_back();
  source.collectStreamVariables(deck.referencedNames);
  if (echoFile)
    std::fputs("\n", echoFile);
  return true;
}

// Works in two phases: first it follows the referenced names to their .param lines, then it reads
// those lines into the deck in library order.
void importParams(Deck& deck, ModelLibrary& library, FILE* echoFile) {
  std::vector<ParamImport> imports;
  while (!deck.referencedNames.empty()) {
    const YString name = deck.referencedNames.front();
    deck.referencedNames.pop_front();
    if (deck.paramNames.contains(name.str()))
      continue;
    SymbolLoc location;
    int rank = 0;
    // A name that no library defines is dropped here without a message.
    if (!findLibraryParam(library, name, location, rank))
      continue;
    if (std::any_of(imports.begin(), imports.end(),
                    [&](const ParamImport& known) { return sameLocation(known.location, location); })) {
      // One .param line can define several names. With a=1 b=2 on a line, b leads to the location
      // already found for a, so it is only marked as known.
      deck.paramNames.insert(name.str());
      continue;
    }
    SymLibStream stream(location, YString(), 0);
    if (!stream.isOpen())
      continue;
    Source source(&stream, nullptr, deck.sourceServices());
    NetlistLine first;
    if (source.nextLine(first)) {
      imports.push_back(ParamImport{location, first.text, rank});
      deck.paramNames.insert(name.str());
    }
    // Names used by the definition join the queue, so if a is defined through b, then b is looked
    // for as well.
    source.collectStreamVariables(deck.referencedNames);
  }
  // The names were found from use to definition, so the lines are put back into library order
  // before they are read.
  std::stable_sort(imports.begin(), imports.end(), compareParamImports);
  deck.importingParams = true;
  for (const ParamImport& import : imports)
    importDefinition(deck, import.location, YString(), echoFile);
  deck.importingParams = false;
}

void importEmbeddedDefinitions(Deck& deck, const NetlistLine& endsLine, Source& source, DeckScope& scope) {
  // Deeper down, what the definition uses is left to the library pass of the
  // top scope, which reads it after this definition.
  if (deck.importsInProgress.size() >= kMostNestedImports)
    return;
  DiagMessageHandler handler(deck);
  const bool verbose = sp_GetStringOption("LibraryDiagnostics").equalsNoCase("Verbose");
  // The library here is just the file that holds the closing line, so names resolve within that
  // file first.
  ModelLibrary library({endsLine.fullPath}, verbose, &handler);
  library.loadLibrary();
  // The result is not used: what this file lacks is no error at this point.
  importDefinitions(deck, library, source.echoFile(), scope.subcktRefs, scope);
}
