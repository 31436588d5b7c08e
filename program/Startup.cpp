// Start-up, the console modes' "Run" command and shutdown, in their fixed order.
#include "program/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runcontrol/Simulation.h"
#include "program/CommandExecution.h"
#include "program/ConfigLocation.h"
#include "program/FrontEndChannel.h"
#include "program/HugePageRestart.h"
#include "program/QtApplication.h"
#include "program/RunCommandText.h"
#include "program/SimMessageHandler.h"
#include "program/StartMode.h"
#include "program/StyleSheet.h"
#include "program/WindowModule.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/FpuReset.h"
#include "platform/support/InterruptSignal.h"
#include "platform/support/SharedBlockPool.h"
#include "platform/support/TempData.h"
#include "platform/support/UserOptionsFile.h"
#include "platform/commands/ScpParse.h"
#include "platform/commands/ScpScriptPlugins.h"
#include "platform/support/MessageHandler.h"

namespace {

constexpr const char* kUsage = "Usage: SIM [/check] [/list listfile] [/options options] [/nolist] [/k]";
const YString kConsoleSource("<console>");

// Messages kept until their destination is set.
class HeldMessages : public MessageHandler {
public:
  void emit(Kind kind, const std::string& text) override { held_.emplace_back(kind, text); }
  void replay(MessageHandler& to) const {
    for (const auto& [kind, text] : held_)
      to.emit(kind, text);
  }

private:
  std::vector<std::pair<Kind, std::string>> held_;
};

void waitForEnter() {
  std::fputs("\n\n*** Press enter to continue... ***\n", stdout);
  std::fflush(stdout);
  for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
  }
}

// The command-line modes' work: the start-up script, the end of
// initialisation and the one "Run" command. Returns the exit code.
int runCommandLine(const StartMode& mode, bool pauseAtEnd, bool optionsRead, int argc, char** argv) {
  // A run's stop check takes the flag and asks whether to stop.
  sp_InstallInterruptHandler();
  runInitScript("init_simulator", YRef<MessageHandler>(new NullMessageHandler));
  const YString command = buildRunCommand(argc, argv, mode.statusKind == 0);
  int error = 0;
  executeCommand("_OptionsInitialised", &error, false, kConsoleSource);
  const char* broken = argumentWithLineBreak(argc, argv);
  if (broken) {
    sp_GetDefaultMessageHandler()->error("*** ERROR *** Argument holds a line break: '%s'\n", broken);
    error = 1;
  }
  if (mode.statusKind == 0) {
    // The window runs the command from its event loop and shows how it went,
    // or that it was refused; the process ends when the window ends the loop.
    loadWindowModule().execCommandInStatusWindow(broken || !optionsRead ? YString() : command, false);
    return 0;
  }
  // A run with settings the user did not mean is not started.
  if (!optionsRead)
    error = 1;
  else if (!broken)
    executeCommand(command.c_str(), &error, false, kConsoleSource);
  if (pauseAtEnd)
    waitForEnter();
  if (mode.messageMode == 1) {
    std::fputs("Complete\n", stdout);
    std::fflush(stdout);
  }
  return error != 0 ? 1 : 0;
}

// The running application from start-up to its end, however start-up ends.
class ApplicationScope {
public:
  ApplicationScope(const QtApplication* application, int& argc, char** argv) : application_(application) {
    if (!application_)
      return;
    application_->start(argc, argv);
    setRunningQtApplication(application_);
  }
  ~ApplicationScope() {
    if (!application_)
      return;
    setRunningQtApplication(nullptr);
    application_->end();
  }
  ApplicationScope(const ApplicationScope&) = delete;
  ApplicationScope& operator=(const ApplicationScope&) = delete;

private:
  const QtApplication* application_;
};

} // namespace

void runInitHooks() {
  std::srand(17);
  executeAutoFunction("Init");
  scp_LoadScriptPlugins("scripts", *sp_GetDefaultMessageHandler());
  executeAutoFunction("InitCli");
}

void runInitScript(const char* text, YRef<MessageHandler> handler) {
  std::istringstream stream(text);
  ScpParseContext context;
  context.messages = handler.get();
  context.guiAction = true;
  context.initScript = true;
  scp_Parse(stream, *handler, context);
}

int runStartup(int gui, bool pauseAtEnd, int argc, char** argv) {
  if (argc <= 1) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 0;
  }
  const ArgSwitch statusChannel(argc, argv, "stattxrx", 1);
  const ArgSwitch messageFile(argc, argv, "msgfile", 1);
  const ArgSwitch ident(argc, argv, "ident", 1);
  if (gui == 3 && !statusChannel)
    gui = 2;
  const StartMode mode = startModeTable(gui);
  if (mode.frontEndMode == 0 && mode.statusKind != 0)
    restartWithHugePagesForLargeNetlist(argc, argv);

  // The user's settings are made before anything reads an option.
  HeldMessages optionMessages;
  const bool optionsRead = sp_ReadUserOptionsFile(sp_UserOptionsFilePath(configLocation()), optionMessages);
  // What processes of this user that were killed left in the temporary data folder.
  sp_RemoveOrphanedTempData();
  runInitHooks();
  sp_ResetFpu();
  // Only the status window's modes make widgets, so the others need no
  // display and load no widget library; only the modes with an event loop
  // make a Qt application, so console runs load no Qt library at all.
  const WindowModule* window = mode.statusKind == 0 ? &loadWindowModule() : nullptr;
  const QtApplication* application =
      window ? window->application : mode.frontEndMode == 1 ? &loadEventLoopModule() : nullptr;
  // Qt removes the options it understands itself before the command is built.
  const ApplicationScope applicationScope(application, argc, argv);
  if (window) {
    loadStartupStyleSheet();
    window->createStatusWindow(mode.messageMode == 0);
  }

  if (mode.statusKind == 3)
    openStatusChannel(statusChannel[0]);
  createStatusObject(mode.statusKind, statusChannel[0]);
  setMessageDestination(mode.messageMode, messageFile[0]);
  optionMessages.replay(*sp_GetDefaultMessageHandler());
  int exitCode = 0;
  if (mode.frontEndMode == 1) {
    // The modes that hand results over shared memory clear what processes
    // of this user that were killed left there.
    SharedBlockPool::removeOrphanedPools();
    YString identText = ident[0];
    executeAutoFunction("GuiStart", &identText);
    application->exec();
    executeAutoFunction("GuiStop");
  } else {
    exitCode = runCommandLine(mode, pauseAtEnd, optionsRead, argc, argv);
  }

  // The last run's simulation is closed: its status hears that the run finished.
  destroyCurrentSimulation(true);
  destroyStatusObjects();
  executeAutoFunction("ExitCli");
  executeAutoFunction("Exit");
  return exitCode;
}
