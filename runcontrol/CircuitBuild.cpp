// Building the circuit description of one analysis card from the deck, and
// running its job through the job driver.
#include <chrono>
#include <thread>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "runcontrol/ListFile.h"
#include "runcontrol/ResultsPrint.h"
#include "runcontrol/Simulation.h"
#include "runcontrol/SimulationRun.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/deck/Deck.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/RunContext.h"

namespace {

// The job driver's code for a job that paused.
constexpr int kJobPaused = 1;

std::vector<YString> circuitTexts(Circuit* circuit, bool (*get)(Circuit*, std::vector<YString>*)) {
  std::vector<YString> texts;
  get(circuit, &texts);
  return texts;
}

// Reopens the list file after the results were appended to it by path:
// four attempts a second apart, then the run goes on without it.
void reopenListFile(RunContext& context) {
  for (int attempt = 0; attempt < 4 && !context.listFile; ++attempt) {
    if (attempt > 0)
      std::this_thread::sleep_for(std::chrono::seconds(1));
    context.listFile = std::fopen(context.listFilePath.c_str(), "a");
  }
  if (!context.listFile)
    std::fputs("Could not reopen list file. Some information will be missing\n", stdout);
}

} // namespace

bool Simulation::buildCircuit(RunContext& context, bool firstBuild, const AnalysisCard& card,
                              const std::vector<YString>& extraLines) {
  circ_.reset();
  circ_ = std::make_unique<CircuitDescription>(deck_->title, deviceDatabase_, deck_->countDeviceLines(),
                                               request_.noData);
  Circuit* circuit = circ_->circuit();
  CKTnode* ground = nullptr;
  CKTfindOrCreateNode(circuit, "0", nullptr, &ground, 0);
  circ_->shareEmbeddedFiles(deck_->embeddedFiles);
  // An optimisation's trial values come before the netlist's own definitions.
  if (optimising && optimiserRun)
    optimiserRun->applyParameters(circuit);
  std::FILE* listFile = context.listFile;
  deck_->enter(*circ_, listFile, card.text);
  for (const YString& text : circuitTexts(circuit, CKTgetErrors))
    circ_->addError("%s", text);
  CKTclearErrors(circuit);
  deck_->enterDummyNode(*circ_);
  if (listFile && firstBuild && !circ_->getBoolOption("Noecho"))
    deck_->listInputDeck(listFile, ListingFlags(2));
  deck_->enterBridges(*circ_, listFile, nullptr);
  if (!extraLines.empty())
    deck_->enterAuxiliaryLines(extraLines, *circ_, listFile, nullptr);
  // What the bridges' collection and the added lines' models reported.
  for (const YString& text : circuitTexts(circuit, CKTgetErrors))
    circ_->addError("%s", text);
  CKTclearErrors(circuit);
  circ_->resolveKeeps();
  if (!circ_->hasGroundConnection())
    circ_->addError("No ground connection found");
  if (listFile)
    printMessages(listFile);
  if (deck_->hasErrors() || circ_->hasErrors())
    return false;
  writeAnalysisHeader(listFile, false);
  return true;
}

int executeAnalysis(Simulation* simulation, RunContext& context, bool fresh, MessageHandler&) {
  simulation->inProgress = true;
  simulation->paused = false;
  simulation->pauseRequested = false;
  simulation->analysisStarted = true;
  Circuit* circuit = simulation->getCircuit();
  int code = doJob(circuit, fresh, &context, simulation, simulation->runDesc());
  if (code != kJobPaused && context.listFile) {
    const bool written = closeListFile(context.listFile);
    context.listFile = nullptr;
    if (!written || !printSimulationResults(*simulation, context.listFilePath))
      simulation->addError(YString("Cannot write list file '" + context.listFilePath.str() + "'"));
    reopenListFile(context);
  }
  simulation->pauseRequested = false;
  // The run's list reads newest first: the circuit's errors go in from the
  // last, so that they read in the order reported, a cause before what
  // failed of it.
  const std::vector<YString> errors = circuitTexts(circuit, CKTgetErrors);
  for (auto text = errors.rbegin(); text != errors.rend(); ++text)
    simulation->addError(*text);
  for (const YString& text : circuitTexts(circuit, CKTgetWarnings))
    simulation->addWarning(text);
  const std::vector<YString> messages = circuitTexts(circuit, CKTgetMessages);
  if (!simulation->errors.empty() && (code == OK || code == kJobPaused))
    code = ER_GENERAL;

  std::FILE* file = context.listFile;
  int result;
  if (code == kJobPaused) {
    simulation->paused = true;
    return RunPaused;
  }
  if (code == OK) {
    printMessageList(file, messages);
    simulation->printWarnings(file);
    result = RunCompleted;
  } else {
    if (const YString text = errorCodeMessage(code); !text.isEmpty())
      simulation->addError(text);
    printMessageList(file, messages);
    simulation->printWarnings(file);
    simulation->printErrors(file);
    simulation->convergenceFailed = isConvergenceErrorCode(code);
    result = simulation->convergenceFailed ? RunConvergenceFailed : RunFailed;
  }
  simulation->inProgress = false;
  writeAnalysisStatistics(file, circuit, simulation->circuitBuildTime);
  return result;
}
