// The entry pass: a read deck entered into a circuit description once per
// analysis, subcircuit calls expanded in frames of their own; the dummy
// element, bridges and auxiliary lines.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/ExtSimInterface.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/expr/VariableContext.h"
#include "reader/analysis/AnalysisLines.h"
#include "reader/analysis/AnalysisTable.h"
#include "reader/deck/Deck.h"
#include "reader/deck/EntryHandlers.h"
#include "reader/deck/ExpansionListing.h"
#include "reader/entry/Circ.h"
#include "devicetypes/DeviceLetterTable.h"
#include "reader/source/Source.h"

namespace {

// Numbers bridge lines across runs; atomic, since runs read on several threads.
std::atomic<int> bridgeCounter{0};

// Characters that may not stand in the path of an instance called with parameters.
constexpr const char* kIllegalPathCharacters = " \t()^+-*/,&|=";

} // namespace

// Walks the deck depth first, with currentExpansion as the frame being read and expansionStack as
// the callers waiting for it. A call handler only makes a new frame current; this loop then reads
// the body before the rest of the caller. With top lines A, X1, B and a body C, D behind X1, the
// order is A, X1, C, D, B.
void Deck::enter(Circ& circ, FILE* listFile, const YString& cardText) {
  ExpansionListing listing(listFile);
  // The top frame outlives the call and is walked again for the next analysis, so its position
  // must go back to the start.
  topExpansion->rewind();
  currentExpansion = topExpansion.get();
  expandedLines.clear();
  NetlistLine card(cardText);
  std::list<YString> sweepNames;
  bool monteCarlo = false;
  bool sensitivity = false;
  // The card is needed twice: here for its sweep names and run flags, which must be known before
  // the netlist lines are entered, and after the loop to enter the analysis itself.
  enterAnalysisCard(card, circ, sweepNames, monteCarlo, sensitivity);
  if (monteCarlo)
    circ.isMonteCarloRun = true;
  if (sensitivity)
    circ.isSensitivityRun = true;
  for (const YString& name : sweepNames)
    CKTdefineParam(circ.circuit(), name, 0.0);
  while (currentExpansion->hasLine() || !expansionStack.empty()) {
    if (!currentExpansion->hasLine()) {
      // Reached only with a caller on the stack, so the frame deleted here is one that
      // enterSubcktCallLine released, not the top frame, which topExpansion owns.
      delete currentExpansion;
      currentExpansion = expansionStack.back();
      expansionStack.pop_back();
      continue;
    }
    // The frame moves past the line before the handler runs, so a caller resumes after its call
    // line, not on it.
    NetlistLine& line = *currentExpansion->nextLine();
    // Errors stay on the stored line, so a line refused during reading or in an earlier analysis
    // is not entered again, though it still reaches the listing.
    if (const EntryHandlerRow* row = findEntryHandler(line.kind); row && !line.hasErrors())
      row->handler(*this, line, circ);
    listing.write(line.kind, expandedLines, circ);
  }
  enterAnalysisLine(card, circ);
  analysisCard = cardText;
}

void Deck::enterDummyNode(Circ& circ) {
  // The count includes ground: 1 means ground alone, and 2 means that a real node exists.
  if (circ.getNodeCount() >= 2)
    return;
  NetlistLine line(YString("R$$R1 R1#DummyNode 0 1k"));
  YString expanded, second;
  circ.enterInstance(line, topExpansion->context(), modelMap.get(), false, expanded, second);
}

// The result tells only whether the requests could be fetched. Errors in the bridge lines
// themselves go to the code model's line or to the circuit.
bool Deck::enterBridges(Circ& circ, FILE* listFile, FILE* libraryEcho) {
  ExtSimBridgeRequest* const* requests = nullptr;
  int count = 0;
  if (!CKTextSimGetBridgeRequests(circ.circuit(), &requests, &count))
    return false;
  const YString letter = getDefaultDeviceLetter();
  std::vector<GeneratedLine> lines;
  for (int i = 0; i < count; ++i) {
    const ExtSimBridgeRequest& request = *requests[i];
    const int number = ++bridgeCounter;
    const YString text(letter.str() + "$BRIDGE_" + std::to_string(number) + " " + request.firstNode.str() + " " +
                       request.secondNode.str() + " " + request.modelName.str());
    // A bridge to the analogue node starts at the digital side's output node "name#_out".
    const std::string_view first = request.firstNode.view();
    // The length test comes first because size() - 5 would wrap for shorter names. "clk#_out" has
    // 8 characters, so the part from 3 on is "#_out" and the second node is the one named in the
    // note.
    const bool toAnalogue = first.size() >= 5 && first.substr(first.size() - 5) == "#_out";
    const YString& node = toAnalogue ? request.secondNode : request.firstNode;
    lines.push_back({text, circ.codeModelLine(request.instanceName),
                     "    in the implicit bridge '" + text.str() + "' of node '" + node.str() + "'"});
  }
  enterGeneratedLines(lines, circ, listFile, libraryEcho);
  return true;
}

void Deck::enterAuxiliaryLines(const std::vector<YString>& texts, Circ& circ, FILE* listFile, FILE* libraryEcho) {
  std::vector<GeneratedLine> lines;
  // No netlist line caused these texts, so the null origin sends their errors to the circuit.
  for (const YString& text : texts)
    lines.push_back({text, nullptr, "    in the added line '" + text.str() + "'"});
  enterGeneratedLines(lines, circ, listFile, libraryEcho);
}

namespace {

// A line's messages without their "*** ERROR *** " and "*** Warning *** " marks.
std::string unmarkedMessages(const std::string& messages) {
  std::string out;
  std::size_t start = 0;
  // The test is <= so that the piece after the last newline is handled too; start then becomes
  // size + 1 and ends the loop.
  while (start <= messages.size()) {
    std::size_t end = messages.find('\n', start);
    if (end == std::string::npos)
      end = messages.size();
    std::string_view line(messages.data() + start, end - start);
    for (const std::string_view mark : {std::string_view("*** ERROR *** "), std::string_view("*** Warning *** ")})
      if (line.substr(0, mark.size()) == mark)
        line.remove_prefix(mark.size());
    // The separator is written only once there is output, so empty lines at the front disappear
    // while later ones stay.
    if (!out.empty())
      out += '\n';
    out += line;
    start = end + 1;
  }
  return out;
}

} // namespace

// The order matters: models are shared before reading, libraries are searched once the lines have
// named what they need, and finishRead sorts the lines before they are entered. Messages are
// copied out last, since the auxiliary deck and its lines end with this function.
void Deck::enterGeneratedLines(const std::vector<GeneratedLine>& lines, Circ& circ, FILE* listFile,
                               FILE* libraryEcho) {
  if (lines.empty())
    return;
  Deck auxiliary(deviceDatabase, entry);
  topScope->models.forEach(
      [&](const ModelDefRef& model, const ModelDefRef&) { auxiliary.topScope->models.add(model, model); });
  std::vector<YString> texts;
  for (const GeneratedLine& line : lines)
    texts.push_back(line.text);
  if (listFile)
    for (const YString& text : texts)
      std::fprintf(listFile, "%s\n", text.c_str());
  StringListSource source(texts, false, auxiliary.sourceServices());
  auxiliary.readSource(source, YString());
  auxiliary.libraryFiles.insert(auxiliary.libraryFiles.end(), libraryFiles.begin(), libraryFiles.end());
  auxiliary.searchLibraries(libraryEcho);
  auxiliary.finishRead();
  // 2 | 4 sets skipEmpty and noHeading.
  if (listFile)
    auxiliary.listInputDeck(listFile, ListingFlags(2 | 4));
  // The empty card adds no analysis of its own; the circuit is the caller's, so the devices join
  // those already in it.
  auxiliary.enter(circ, nullptr, YString());
  // What reading and entering the generated lines reported is this deck's:
  // on the line that caused each, else on the circuit.
  for (const NetlistLine* generated : auxiliary.listedLines) {
    if (!generated->hasMessages())
      continue;
    // The texts are read one a line, numbered from 1.
    const std::size_t index = static_cast<std::size_t>(generated->lineNumber - 1);
    const GeneratedLine* from = index < lines.size() ? &lines[index] : nullptr;
    const std::string note = from ? from->note : "    in an added line";
    // Without an origin only lines with errors are passed on; a line with just warnings is not.
    if (from && from->origin)
      from->origin->addMessagesOf(*generated, note);
    else if (generated->hasErrors())
      circ.addError("%s\n%s", unmarkedMessages(generated->messages.str()), note);
  }
  for (const YString& message : auxiliary.messages)
    circ.addError("%s", message);
}

bool Deck::checkAnalysisLines(DeviceDatabaseInterface* devices) {
  std::unique_ptr<Circ> scratch =
      entry.makeCirc(YString("temp"), devices, static_cast<int>(analysisLines.size()), 0);
  bool good = true;
  for (NetlistLine* line : analysisLines) {
    // Each line is entered even after one has failed, so that all of them get their messages. The
    // scratch description is dropped on return, but the messages stay on the deck's lines.
    enterAnalysisLine(*line, *scratch);
    good = good && !line->hasErrors();
  }
  return good;
}

int Deck::countDeviceLines() {
  int count = 0;
  for (const NetlistLine* line : topLines)
    count = addLineCounts(count, line->kind == lkDeviceX && !line->hasErrors() ? line->subckt.countDeviceLines() : 1);
  return count;
}

// Goes by the text of the listed lines, not by the analysisLines list, and appends to the output
// without clearing it.
void Deck::getAnalysisLines(std::vector<NetlistLine*>& out) {
  for (NetlistLine* line : listedLines)
    if (isAnalysisLine(line->text))
      out.push_back(line);
}

int Deck::countAnalysisLines() {
  std::vector<NetlistLine*> lines;
  getAnalysisLines(lines);
  return static_cast<int>(lines.size());
}

void enterDeviceLine(Deck& deck, NetlistLine& line, Circ& circ) {
  YString expanded, second;
  // The current frame's context is passed, so the same stored line can be entered once for each
  // instance of its subcircuit.
  circ.enterInstance(line, deck.currentExpansion->context(), deck.modelMap.get(), line.kind == lkDeviceA, expanded,
                     second);
  deck.addToExpandedListing(expanded);
  if (!second.isEmpty())
    deck.addToExpandedListing(second);
}

// Prepares the frame for one call and leaves it current; the body lines are entered by the loop in
// Deck::enter after this returns.
void enterSubcktCallLine(Deck& deck, NetlistLine& line, Circ& circ) {
  if (!line.subckt.isDefined()) {
    circ.addError("Cannot find definition for sub-circuit '%s'", line.subckt.getName());
    return;
  }
  const YString name = line.subckt.getName();
  // The name is compared with the current frame and every waiting one, ignoring case. If A calls B
  // and B calls A, the second call of A finds A on the stack and is refused, which keeps the
  // expansion finite.
  bool recursive = deck.currentExpansion->context().definitionName().equalsNoCase(name.view());
  for (ExpansionFrame* frame : deck.expansionStack)
    recursive = recursive || frame->context().definitionName().equalsNoCase(name.view());
  if (recursive) {
    line.addError("Subcircuit call is recursive");
    return;
  }
  ExpansionFrame* parent = deck.currentExpansion;
  auto frame = std::make_unique<ExpansionFrame>(
      line.subckt.getLines(), deck.entry.makeSubcktContext(circ.forceGlobalHash(), false, &deck.globalNodes));
  std::list<ParamDefinition> parameters;
  // Until this succeeds the unique_ptr owns the frame and the stack is untouched, so a failed call
  // leaves the caller current.
  if (!frame->context().expandCall(line.subckt, line, &parent->context(), circ, parameters))
    return;
  deck.expansionStack.push_back(parent);
  // Ownership passes to the deck here; Deck::enter deletes the frame when its lines run out.
  deck.currentExpansion = frame.release();
  SubcktContext& context = deck.currentExpansion->context();
  const YString path = context.instancePath();
  if (line.subckt.isImported())
    circ.addLibraryInstance(path);
  if (!parameters.empty()) {
    if (path.str().find_first_of(kIllegalPathCharacters) != std::string::npos) {
      line.addError("Illegal subcircuit reference - '%s'.\nThe characters: '%s'\nmay not be used to call a subcircuit "
                    "that uses parameters",
                    path, kIllegalPathCharacters);
    } else {
      // Call parameters go through the ordinary parameter handler with the new frame current, so
      // they are entered in the instance's context before any body line. The flag is raised only
      // around each handler call, to tell these from the netlist's own parameter lines.
      const EntryHandlerRow* paramRow = findEntryHandler(lkParam);
      for (const ParamDefinition& parameter : parameters) {
        NetlistLine paramLine(parameter.toParamLine(YString()));
        deck.enteringCallParams = true;
        paramRow->handler(deck, paramLine, circ);
        deck.enteringCallParams = false;
      }
    }
  }
  deck.addToExpandedListing(YString("* " + context.getCallLine().str()));
}
