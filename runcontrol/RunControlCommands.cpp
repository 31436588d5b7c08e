// Commands that act on the current simulation between and during runs:
// pause, abort, resume and reset a run, restart a paused transient with a new
// stop time, run the analyses again on the netlist read by a first pass,
// save a snapshot, open and close a linked run series, change the working
// folder, and finish the start-up of a front-end connection.
#include <sstream>
#include <system_error>
#include <filesystem>

#include "kernel/Circuit.h"
#include "runcontrol/CommandUsage.h"
#include "runcontrol/JobParams.h"
#include "runcontrol/ListFile.h"
#include "runcontrol/RunCommand.h"
#include "runcontrol/Simulation.h"
#include "runcontrol/SimulationRun.h"
#include "reader/deck/Deck.h"
#include "analysis/job/RunContext.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "analysis/multistep/Snapshots.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/EngNumber.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/Seconds.h"
#include "platform/commands/ScpCommand.h"
#include "platform/commands/ScpParse.h"

namespace {

// Sets requests on the current simulation, drives it, or replaces it, through small handlers that
// the definitions at the end tie to command names. Pause and abort only leave a request; resume
// and restart run the simulation inside the command and, once it comes back, destroy it if an
// abort was requested meanwhile. Handlers fetch the simulation again through
// getCurrentSimulation() instead of keeping it between commands. A result of 0 means success, and
// a paused run counts as one.
COMERROR pauseCommand(int, char**, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                      const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  // A refused pause gives a warning only: the command still returns 0.
  if (!getCurrentSimulation()->requestPause())
    messages.warning("Pause not possible, use abort instead");
  return 0;
}

COMERROR abortCommand(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&, const ScpParseContext&,
                      LexArgs*) {
  messagesRef.release();
  // Nothing is destroyed here, since the run may still be using the simulation; resumeCommand and
  // restartTranCommand do that once their run has returned.
  getCurrentSimulation()->requestAbort();
  return 0;
}

COMERROR resumeCommand(int, char**, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                       const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  Simulation* simulation = getCurrentSimulation();
  if (!simulation->inProgress) {
    messages.error("There is no run in progress to resume");
    return 1;
  }
  // Copied now because the simulation may be gone by the time the closing message is due.
  const bool showProgress = simulation->request().showProgress;
  if (showProgress)
    messages.info("*** Resuming run at %s ***", formattedTime());
  const int result = simulation->resume(messages);
  // From here on the local pointer may dangle: only showProgress and result may be used below.
  if (getCurrentSimulation()->abortRequested)
    destroyCurrentSimulation(true);
  // Every result other than completed or paused is reported as aborted, and makes the command
  // return 1.
  if (showProgress)
    messages.info(result == RunCompleted ? "*** Run completed at %s ***"
                  : result == RunPaused  ? "*** Run paused at %s ***"
                                         : "*** Run aborted at %s ***",
                  formattedTime());
  return result == RunCompleted || result == RunPaused ? 0 : 1;
}

constexpr const char* kRestartUsage = "<stop-time>";

COMERROR restartTranCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                            const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  const WordArray words(argc, argv);
  // A request for the usage text ends here with 1, so no run is restarted by it.
  if (answerUsage(words, argv[0], kRestartUsage, messages))
    return 1;
  if (words.count() == 0) {
    reportBadArguments(argv[0], kRestartUsage, messages);
    return 1;
  }
  // A restart that fails is reported as a failure of the command.
  const int result = restartTransient(getCurrentSimulation(), sp_ConvertEngToReal(words[0].c_str()), messages);
  // Same clean-up as in resumeCommand: an abort requested during the restarted run takes effect
  // only after restartTransient has returned.
  if (getCurrentSimulation()->abortRequested)
    destroyCurrentSimulation(true);
  return result == RunCompleted || result == RunPaused ? 0 : 1;
}

COMERROR resetCommand(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&, const ScpParseContext&,
                      LexArgs*) {
  messagesRef.release();
  // Unlike an abort, this does not wait for a run to return. The other handlers use
  // getCurrentSimulation() without a null test, so it has to yield a simulation even after a
  // reset.
  destroyCurrentSimulation(true);
  return 0;
}

// "Connect /init" finishes the start-up once per process.
bool connectInitialised = false;

COMERROR connectCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler&,
                        const ScpParseContext& context, LexArgs*) {
  messagesRef.release();
  const ArgSwitch init(argc, argv, "init", 0, true, false);
  // Without /init the command does nothing, and a repeated /init succeeds without running the
  // start-up commands again.
  if (!init || connectInitialised)
    return 0;
  // They run as the program's command executor runs commands: reporting
  // through the default handler, with the caller's source and user action.
  const ScpParseContext forwarded{sp_GetDefaultMessageHandler(), context.sourceName, context.guiAction};
  for (const char* command : {"_OptionsInitialised", "LoadModelIndex"}) {
    // A fresh stream per command, so that the end-of-file state left by the first cannot affect
    // the second.
    std::istringstream text(command);
    scp_Parse(text, *sp_GetDefaultMessageHandler(), forwarded);
  }
  // Set only after both commands were handed over, whatever they returned; an exception from
  // either would leave it false, and the next /init would run both again.
  connectInitialised = true;
  return 0;
}

COMERROR simCdCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                      const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  const WordArray words(argc, argv);
  if (answerUsage(words, argv[0], "[<dir>]", messages))
    return 1;
  // The folder is optional: without one, the working folder stays as it is.
  if (!words[0].isEmpty()) {
    std::error_code ignored;
    // The overload with an error code does not throw: if the folder cannot be entered, the old one
    // stays and the command still returns 0. The change holds for the whole process, so relative
    // paths used later resolve against the new folder.
    std::filesystem::current_path(words[0].str(), ignored);
  }
  return 0;
}

COMERROR saveSnapShotCommand(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&,
                             const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  Simulation* simulation = getCurrentSimulation();
  // With no circuit read there is nothing to save, and the command succeeds without writing.
  if (simulation->circuitDescription()) {
    RunContext context;
    CKTwriteSnapshot(simulation->getCircuit(), &context);
  }
  return 0;
}

COMERROR openLinkedRunCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler&,
                              const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  const ArgSwitch prefix(argc, argv, "labelprefix", 1, true, false);
  auto linked = std::make_unique<LinkedRun>();
  linked->labelPrefix = prefix ? prefix[0] : YString("Run");
  // Assigning destroys a series that is still open, without the announcement closeLinkedRun makes.
  currentLinkedRun() = std::move(linked);
  return 0;
}

// Serves both the CloseLinkedRun command and the PostCli hook, which is why it takes an unused
// pointer. With no series open it returns at once, so a second call does no harm. The announcement
// comes before the reset, while the series is still current.
void closeLinkedRun(void*) {
  if (!currentLinkedRun())
    return;
  // The viewers of the linked run's groups learn that they are complete.
  if (Simulation* simulation = getCurrentSimulation(); simulation->circuitDescription())
    simulation->announceRunDescs();
  currentLinkedRun().reset();
}

COMERROR closeLinkedRunCommand(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&,
                               const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  closeLinkedRun(nullptr);
  return 0;
}

constexpr const char* kRunPass2Usage = "[/check] [/an <analysis-card>] [<card> ...]";

COMERROR runPass2Command(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                         const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  const ArgSwitch check(argc, argv, "check", 0, true, false);
  const ArgSwitch an(argc, argv, "an", 1, true, false);
  const ArgSwitch section(argc, argv, "section", 1, true, false);
  const ArgSwitch append(argc, argv, "append", 1, true, false);
  const ArgSwitch label(argc, argv, "label", 1, true, false);
  const ArgSwitch sweep(argc, argv, "sweep", 1, true, false);
  const WordArray words(argc, argv);
  if (answerUsage(words, argv[0], kRunPass2Usage, messages))
    return 1;
  Simulation* first = getCurrentSimulation();
  // A second pass needs the deck of a first one; without it the command fails with no message.
  if (first->getDeckLineCount() < 1)
    return 1;
  // A copy, because creating the second simulation replaces the first. It is also what lets the
  // settings below change.
  RunRequest request = first->request();
  int result;
  if (check) {
    // A check uses the request as the first pass left it: the other switches and the cards are not
    // applied, and the current simulation is not replaced here.
    result = runCheckOnRequest(request, messages);
  } else {
    RunOptions options;
    options.analysis = an ? an[0] : YString();
    // Kept apart from the title, so that a section given with an empty title still counts as one.
    options.section = static_cast<bool>(section);
    options.sectionTitle = section ? section[0] : YString();
    for (int i = 0; i < words.count(); ++i)
      options.extraLines.push_back(words[i]);
    // For a sweep of three runs, "start" opens a new group marked as stepped, "continue" writes to
    // the group of the run before and stays stepped, and "finish" writes to that group with the
    // mark off. An /append name takes precedence over the group found this way.
    const bool continuing = sweep && (sweep[0].equalsNoCase("continue") || sweep[0].equalsNoCase("finish"));
    request.groupName = append ? append[0] : continuing ? first->getCurrentGroupName() : YString();
    request.divisionLabel = label ? label[0] : YString();
    request.steppedGroup = sweep && (sweep[0].equalsNoCase("start") || sweep[0].equalsNoCase("continue"));
    // The new simulation reads the netlist again: the deck of the first pass
    // goes with the simulation it replaces.
    Simulation* second = createCurrentSimulation(request);
    // The group name had to be taken from the first simulation before this point. Analyses run
    // only if the netlist could be read; either call can yield RunNetlistUnreadable, and both then
    // give the same message.
    result = readNetlist(second, false, messages) ? runAnalyses(second, true, messages, options)
                                                  : static_cast<int>(RunNetlistUnreadable);
    if (result == RunNetlistUnreadable)
      messages.error("Cannot open netlist file '%s'", request.netlistPath);
  }
  return result == RunCompleted || result == RunPaused ? 0 : 1;
}

const ScpCommandDef kPause("Pause", pauseCommand, 9, SCP_HERE);
const ScpCommandDef kAbort("Abort", abortCommand, 9, SCP_HERE);
const ScpCommandDef kResume("Resume", resumeCommand, 12, SCP_HERE);
const ScpCommandDef kRestartTran("RestartTran", restartTranCommand, 12, SCP_HERE);
const ScpCommandDef kReset("Reset", resetCommand, 8, SCP_HERE);
const ScpCommandDef kConnect("Connect", connectCommand, 8, SCP_HERE);
const ScpCommandDef kSimCd("SimCD", simCdCommand, 8, SCP_HERE);
const ScpCommandDef kSaveSnapShot("SaveSnapShot", saveSnapShotCommand, 8, SCP_HERE);
const ScpCommandDef kOpenLinkedRun("OpenLinkedRun", openLinkedRunCommand, 8, SCP_HERE);
const ScpCommandDef kCloseLinkedRun("CloseLinkedRun", closeLinkedRunCommand, 8, SCP_HERE);
const ScpCommandDef kRunPass2("RunPass2", runPass2Command, 8, SCP_HERE);
// Closes a series left open even when no CloseLinkedRun command was given.
const AutoFunc kCloseLinkedRunAtIdle("PostCli", closeLinkedRun, "closeLinkedRun");

} // namespace
