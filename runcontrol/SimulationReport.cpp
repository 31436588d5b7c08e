// The simulation's part of the list-file report: opening the list file, the
// analysis header, its messages, and the verdict on standard output.
#include <cstdio>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "runcontrol/ListFile.h"
#include "runcontrol/Simulation.h"
#include "runcontrol/SimulationRun.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/deck/Deck.h"
#include "analysis/job/RunContext.h"
#include "platform/support/BoxedText.h"
#include "platform/support/OutputFile.h"

namespace {

// Opens the list file into the context. On failure the error is reported and the file stays null,
// which the writers below accept, so the run goes on without a list file.
void openListFile(RunContext& context, const YString& path, const char* mode, MessageHandler& handler) {
  // Stored before the file is opened: runAnalyses names this path when closing the file fails.
  context.listFilePath = path;
  YString failure;
  context.listFile = sp_OpenOutputStream(path, mode, "list file", failure);
  if (!context.listFile)
    handler.error("%s", failure);
}

constexpr const char* kWarningFormat = "*** WARNING *** %s\n";

// Writes a blank line and then the texts in list order, which is newest first for the simulation's
// lists. The format must take exactly one string. False means that nothing was written, for want
// of a file or of texts.
bool printList(std::FILE* file, const std::list<YString>& texts, const char* format) {
  if (!file || texts.empty())
    return false;
  std::fputs("\n", file);
  for (const YString& text : texts)
    std::fprintf(file, format, text.c_str());
  return true;
}

} // namespace

// Starts the list file and collects the analysis cards. A section is appended behind a form feed
// with its own boxed title; otherwise the file is overwritten.
void Simulation::openListFileForRun(RunContext& context, MessageHandler& handler, const RunOptions& options) {
  if (!request_.listFile.isEmpty()) {
    openListFile(context, request_.listFile, options.section ? "a" : "w", handler);
    if (context.listFile) {
      if (options.section)
        std::fputs("\f", context.listFile);
      writeListFileHeader(context.listFile, deck_->title, request_.netlistPath);
      if (options.section)
        sp_PrintBoxedText(context.listFile, options.sectionTitle.c_str(), 80);
    }
  }
  // The cards are collected even when there is no list file. Only a fresh run resets them: a
  // resumed one must keep its place.
  currentAnalysis = 0;
  analysisCards.clear();
  // An analysis given with the options replaces the deck's analysis lines altogether.
  if (!options.analysis.isEmpty()) {
    analysisCards.emplace_back(options.analysis);
    return;
  }
  std::vector<NetlistLine*> lines;
  deck_->getAnalysisLines(lines);
  for (const NetlistLine* line : lines)
    analysisCards.emplace_back(line->text);
}

// Appends, so that the text written before the pause is kept.
void Simulation::openListFileForResume(RunContext& context, MessageHandler& handler) {
  if (!request_.listFile.isEmpty())
    openListFile(context, request_.listFile, "a", handler);
}

void Simulation::writeAnalysisHeader(std::FILE* file, bool restart) const {
  if (!file)
    return;
  YString analysisName;
  // Without a circuit or a current job the header is still written, with an empty analysis name.
  if (circ_ && circ_->circuit()->currentJob)
    if (const AnalysisDescriptor* descriptor = analysisDescriptor(circ_->circuit()->currentJob->analysisIndex))
      analysisName = descriptor->description;
  const YString cardLine("Analysis card: " + deck_->getAnalysisCardText().str());
  const YString startLine(std::string(restart ? "Re-starting " : "Starting ") + analysisName.str() +
                          " analysis at " + formattedTime().str());
  // Both lines are composed before anything is drawn, because the box must fit the longer one.
  const int width = boxWidth({startLine, cardLine});
  std::fputs("\f\n", file);
  sp_PrintBoxEdge(file, width);
  sp_PrintSides(file, width);
  printBoxLine(file, startLine, width);
  sp_PrintSides(file, width);
  printBoxLine(file, cardLine, width);
  sp_PrintSides(file, width);
  sp_PrintBoxEdge(file, width);
}

bool Simulation::printErrors(std::FILE* file) const { return printList(file, errors, "*** ERROR *** %s\n"); }

bool Simulation::printWarnings(std::FILE* file) const { return printList(file, warnings, kWarningFormat); }

void Simulation::addLateWarning(const YString& text, std::FILE* listFile) {
  addWarning(text);
  // Without a list file this writes nothing, and the warning is only kept.
  printList(listFile, {text}, kWarningFormat);
}

bool Simulation::printMessages(std::FILE* file) const {
  bool any = deck_->printMessages(file);
  // The call stands before the `||` so that it runs even when errors were already found; the other
  // way round it would be skipped.
  if (circ_)
    any = circ_->writeErrors(file) || any;
  any = printErrors(file) || any;
  if (circ_)
    circ_->writeWarnings(file);
  // Warnings are written but do not count towards the return value, which speaks of deck messages
  // and errors only.
  printWarnings(file);
  return any;
}

void Simulation::reportToConsole() const {
  switch (getRunState()) {
  case StateConvergenceFail:
    printMessages(stdout);
    break;
  case StateSimErrors:
    std::fputs("\nErrors found during the run. Simulation aborted\n", stdout);
    printMessages(stdout);
    break;
  case StateNetlistErrors:
    std::fputs("\nThere are errors in the circuit. Simulation aborted\n", stdout);
    printMessages(stdout);
    break;
  // Warnings are only pointed to here, not printed.
  case StateWarnings:
    std::fputs("\nThere are warnings. See list file for details\n", stdout);
    break;
  default:
    break;
  }
  std::fflush(stdout);
}
