// The "Run" command.
#include "runcontrol/RunCommand.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runcontrol/ListFile.h"
#include "runcontrol/ListFilePlace.h"
#include "runcontrol/ResultSinkChoice.h"
#include "runcontrol/Simulation.h"
#include "runcontrol/SimulationRun.h"
#include "runcontrol/UserQuestions.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/EngNumber.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/OutputFile.h"
#include "platform/support/PathNames.h"
#include "platform/support/ReplacingFile.h"
#include "platform/support/RunFiles.h"
#include "platform/support/UserOptions.h"
#include "platform/support/UserQuestion.h"
#include "platform/results/ResultStore.h"
#include "platform/commands/ScpCommand.h"

namespace {

constexpr const char* kUsage =
    "[/check] [/an <analysis-spec>] [/options <options-string>] [/optforce <options-string>] [/list <list-file>] "
    "[/local] [/nolist] [/force] [/label <division-label] [/append <group-name>] [/pauseAt <pause-time>] "
    "[/noData] [/noStatus] [/sweep start|continue|finish] [/cd <directory>]  [/extraLine <extra-line>] netlist "
    "[datafile]";

const MakeOption kShowProgress("DisplaySimProgressMessage", UserOptionType::Bool, "false", 0, false);

// Atomic: the script lines of parallel runs read it on their own threads.
std::atomic<int> runDepth{0};

// Counts a "Run" in progress and restores the working folder on every way out.
class RunScope {
public:
  RunScope() : folder_(std::filesystem::current_path(error_)) {}
  ~RunScope() {
    if (!folder_.empty())
      std::filesystem::current_path(folder_, error_);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

private:
  RunDepthScope depth_;
  std::error_code error_;
  std::filesystem::path folder_;
};

// Whether the data file can be put at its path, found without opening it:
// a file already there keeps its results until the run's new file replaces
// it, and a pipe is refused before anything waits on it.
bool canWriteDataFile(const YString& path, YString& reason) {
  if (reason = sp_OutputRefusal(path, "data file"); !reason.isEmpty())
    return false;
  errno = 0;
  if (ReplacingFile::canWrite(path))
    return true;
  reason = YString("Cannot open file '" + path.str() + "' for writing" +
                   (errno ? std::string(": ") + std::strerror(errno) : std::string()));
  return false;
}

YString folderOf(const YString& path) {
  const std::filesystem::path folder = std::filesystem::path(path.str()).parent_path();
  return YString(folder.empty() ? std::string(".") : folder.string());
}

// Records the netlist and the files the request names for the run to write;
// the message refusing them when one would replace another.
YString claimRequestFiles(RunFiles& files, const RunRequest& request) {
  files.addInput(request.netlistPath, "netlist");
  for (const auto& [path, what] : {std::pair{&request.dataFile, "data file"}, std::pair{&request.listFile, "list file"}})
    if (!path->isEmpty())
      if (YString clash = files.claimOutput(*path, what); !clash.isEmpty())
        return clash;
  return YString();
}

// Low priority for the rest of the process; normal leaves it as it is.
void lowerPriority() {
  if (nice(10) == -1)
    return;
}

// A word that still looks like a switch once the declared ones are read: a
// slash and a name without a further slash, which no path of a netlist
// below a folder has.
bool hasUndeclaredSwitch(const WordArray& words) {
  for (int i = 0; i < words.count(); ++i)
    if (words[i].length() > 1 && words[i][0] == '/' && words[i].view().find('/', 1) == std::string_view::npos)
      return true;
  return false;
}

} // namespace

std::unique_ptr<LinkedRun>& currentLinkedRun() {
  static std::unique_ptr<LinkedRun> linked;
  return linked;
}

RunDepthScope::RunDepthScope() { ++runDepth; }

RunDepthScope::~RunDepthScope() { --runDepth; }

bool checkRunAllowed(int argc, MessageHandler& handler) {
  if (runDepth >= 2) {
    handler.error("Recursive call to Run");
    return false;
  }
  if (argc < 2) {
    handler.error("No arguments supplied");
    return false;
  }
  return !askContinuePausedRun(handler);
}

bool askContinuePausedRun(MessageHandler& handler) {
  if (!getCurrentSimulation()->inProgress)
    return false;
  if (!sp_AskUserYesNo(kRunInProgressQuestion, kRunInProgressTitle)) {
    destroyCurrentSimulation(false);
    return false;
  }
  getCurrentSimulation()->resume(handler);
  // As after "Resume": an aborted run is gone.
  if (getCurrentSimulation()->abortRequested)
    destroyCurrentSimulation(true);
  return true;
}

RunSwitches readRunSwitches(int argc, char** argv) {
  const auto read = [&](const char* name, int values) {
    return ArgSwitch(argc, argv, name, values, true, false);
  };
  // A braced list is evaluated left to right: the switches are read in the order of their members.
  return {read("check", 0),
          read("an", 1),
          read("file", 0),
          read("nofile", 0),
          read("options", 1),
          read("optforce", 1),
          read("list", 1),
          read("local", 0),
          read("nolist", 0),
          read("force", 0),
          read("label", 1),
          read("append", 1),
          read("lowPriority", 0),
          read("priority", 1),
          read("noData", 0),
          read("noStatus", 0),
          read("sweep", 1),
          read("cd", 1),
          read("pass1", 0),
          read("extraLine", 1),
          read("listincd", 0),
          read("outdir", 1),
          read("sharemem", 2),
          read("pauseAt", 1),
          read("debug", 0),
          read("_console", 0),
          read("nostart", 0),
          read("noHistory", 0),
          WordArray(argc, argv)};
}

bool parseRunSwitches(int argc, char** argv, MessageHandler& handler, const ScpParseContext& context,
                      RunRequest& request) {
  const auto [check, an, file, nofile, options, optforce, list, local, nolist, force, label, append, lowPriority,
              priority, noData, noStatus, sweep, cd, pass1, extraLine, listincd, outdir, sharemem, pauseAt, debug,
              console, nostart, noHistory, words] = readRunSwitches(argc, argv);
  if (words.count() < 0 || hasUndeclaredSwitch(words)) {
    handler.error("Bad arguments to command. Correct usage:\n%s %s", argv[0], kUsage);
    return false;
  }
  if (words.count() == 1 && words[0] == "?") {
    handler.info("Usage:\n%s %s", argv[0], kUsage);
    return false;
  }
  if (words.count() < 1) {
    handler.error("Bad arguments to command. Correct usage:\n%s %s", argv[0], kUsage);
    return false;
  }
  request.netlistPath = sp_GetFullPath(words[0]);
  const YString runFolder = cd ? cd[0] : folderOf(request.netlistPath);
  std::error_code ignored;
  std::filesystem::current_path(runFolder.str(), ignored);
  const YString currentGroup = vec_GetCurrentGroupName();
  if (lowPriority || (priority && priority[0].equalsNoCase("low")))
    lowerPriority();
  request.sourceName = context.sourceName;
  if (options)
    request.forwardedSwitches.push_back({"/options", options[0], 1});
  if (optforce)
    request.forwardedSwitches.push_back({"/optforce", optforce[0], 1});
  if (nolist)
    request.forwardedSwitches.push_back({"/nolist", YString(), 0});
  if (noData)
    request.forwardedSwitches.push_back({"/noData", YString(), 0});
  if (cd)
    request.forwardedSwitches.push_back({"/cd", cd[0], 1});
  if (extraLine)
    request.forwardedSwitches.push_back({"/extraLine", extraLine[0], 1});
  if (noHistory)
    request.groupProperties = "separateCurves=true";
  request.showProgress = sp_GetBoolOption("DisplaySimProgressMessage") && !noStatus;
  request.noData = static_cast<bool>(noData);
  request.pauseAtGiven = static_cast<bool>(pauseAt);
  request.pauseAt = pauseAt ? sp_ConvertEngToReal(pauseAt[0].c_str()) : 0.0;
  request.debug = static_cast<bool>(debug);
  request.check = static_cast<bool>(check);
  request.pass1 = static_cast<bool>(pass1);
  request.sweepGiven = static_cast<bool>(sweep);
  request.console = static_cast<bool>(console);
  // A console run, a /local one, or one without a front end keeps its results here.
  request.local = static_cast<bool>(console) || static_cast<bool>(local) || !remoteSinkAvailable();
  if (sharemem) {
    request.shareCount = std::max(1, std::atoi(sharemem[0].c_str()));
    request.shareIndex = std::atoi(sharemem[1].c_str());
  }
  request.outputDir = outdir ? outdir[0] : runFolder;

  bool failed = false;
  if (!words[1].isEmpty()) {
    request.dataFile = sp_GetFullPath(words[1]);
    YString reason;
    if (!canWriteDataFile(request.dataFile, reason)) {
      handler.error("%s", reason);
      failed = true;
    }
  }
  if (options)
    request.optionsLine = YString(".options " + options[0].str());
  if (optforce)
    request.optforceLine = YString(".optforce " + optforce[0].str());
  request.analysisSpec = an ? an[0] : YString();
  // A list file made in the temporary data folder for this run only.
  YString movedListFile;
  if (!nolist) {
    if (list) {
      request.listFile = list[0];
      if (!sp_CanOpenOutput(request.listFile)) {
        handler.error("%s", sp_OutputFailure(request.listFile, "list file", errno));
        failed = true;
      }
    } else {
      const PathName parts = sp_SplitPath(request.netlistPath.c_str());
      const YString derived = outdir ? YString(outdir[0].str() + "/" + parts.name.str() + ".out")
                                     : YString(parts.drive.str() + parts.folder.str() + parts.name.str() + ".out");
      request.listFile = placeListFile(derived, handler);
      failed = failed || request.listFile.isEmpty();
      if (request.listFile != derived)
        movedListFile = request.listFile;
    }
  }
  if (LinkedRun* linked = currentLinkedRun().get()) {
    linked->nextIndex();
    if (linked->hasGroup)
      request.groupName = linked->groupName;
    request.steppedGroup = true;
    request.divisionLabel = label ? label[0] : linked->label();
  } else {
    if (append)
      request.groupName = append[0];
    else if (sweep && (sweep[0].equalsNoCase("continue") || sweep[0].equalsNoCase("finish")))
      request.groupName = currentGroup;
    if (label)
      request.divisionLabel = label[0];
    if (sweep && (sweep[0].equalsNoCase("start") || sweep[0].equalsNoCase("continue")))
      request.steppedGroup = true;
  }
  if (extraLine)
    request.extraLines.push_back(extraLine[0]);
  request.noStart = static_cast<bool>(nostart);
  RunFiles files;
  if (const YString clash = claimRequestFiles(files, request); !clash.isEmpty()) {
    handler.error("%s", clash);
    failed = true;
  }
  if (failed && !movedListFile.isEmpty())
    std::remove(movedListFile.c_str());
  return !failed;
}

int performRun(MessageHandler& handler, const RunRequest& request) {
  if (request.showProgress)
    qz_printf("*** Starting run at %s ***\n", formattedTime());
  Simulation* simulation = createCurrentSimulation(request);
  claimRequestFiles(simulation->files(), request);
  if (request.pauseAtGiven)
    simulation->pauseAt = request.pauseAt;
  int result;
  if (request.check)
    result = runSimulation(simulation, true, false, handler);
  else if (request.pass1)
    result = readNetlist(simulation, false, handler) ? RunCompleted : RunNetlistUnreadable;
  else {
    result = runSimulation(simulation, false, request.debug, handler);
    LinkedRun* linked = currentLinkedRun().get();
    if (result == RunCompleted && linked && !linked->hasGroup)
      linked->setGroup(simulation->getCurrentGroupName());
  }
  if (result == RunNetlistUnreadable)
    handler.error("Cannot open netlist file '%s'", request.netlistPath);
  // The group stays in its data file; the store lets it go, unless the run
  // paused and will go on writing it, or later runs add their steps to it.
  // A transient that ran to its end may go on to a later stop time: its
  // simulation keeps the group until it is deleted.
  const YString group = vec_GetCurrentGroupName();
  const bool kept = result == RunPaused || request.steppedGroup ||
                    (result == RunCompleted && simulation->holdTransientGroup(group));
  if (!kept)
    vec_DestroyGroup(group, true);
  if (simulation->abortRequested || (result == RunFailed && request.sweepGiven)) {
    destroyCurrentSimulation(true);
    result = RunFailed;
  }
  if (request.showProgress) {
    const char* format = result == RunCompleted ? "*** Run completed at %s ***\n"
                         : result == RunPaused  ? "*** Run paused at %s ***\n"
                                                : "*** Run aborted at %s ***\n";
    qz_printf(format, formattedTime());
  }
  if (result == RunPaused && request.console)
    result = RunFailed;
  return result == RunCompleted || result == RunPaused ? 0 : 1;
}

int runCommand(int argc, char** argv, MessageHandler& handler, const ScpParseContext& context) {
  RunScope scope;
  if (!checkRunAllowed(argc, handler))
    return 1;
  RunRequest request;
  if (!parseRunSwitches(argc, argv, handler, context, request))
    return 1;
  return performRun(handler, request);
}

namespace {

COMERROR runHandler(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                    const ScpParseContext& context, LexArgs*) {
  messagesRef.release();
  return runCommand(argc, argv, messages, context);
}

const ScpCommandDef kRunCommand("Run", runHandler, 12, SCP_HERE);

} // namespace
