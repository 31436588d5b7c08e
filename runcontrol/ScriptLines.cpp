// Running a run's script lines through the script processor.
#include "runcontrol/ScriptLines.h"

#include <atomic>
#include <sstream>

#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpParse.h"
#include "platform/commands/ScpRegistry.h"
#include "runcontrol/Simulation.h"

namespace {
// Null until a front end link registers. Atomic because simulations may run on several threads,
// each of which may send lines while a registration changes.
std::atomic<RemoteScriptRunner> remoteRunner{nullptr};
} // namespace

RemoteScriptRunnerRegistration::RemoteScriptRunnerRegistration(RemoteScriptRunner runner)
    : previous_(remoteRunner.exchange(runner)) {}

// Puts back the runner that was there before, so registrations must nest: the last one made has to
// be the first destroyed.
RemoteScriptRunnerRegistration::~RemoteScriptRunnerRegistration() { remoteRunner.store(previous_); }

int runScriptLine(Simulation* simulation, const YString& text, bool local) {
  if (!local) {
    // Loaded once, so the test and the call use the same runner. With no runner or no simulation
    // the line is dropped, and the answer is still 1.
    if (const RemoteScriptRunner runner = remoteRunner.load(); runner && simulation)
      runner(text, simulation->request().sourceName);
    return 1;
  }
  MessageHandler* handler = sp_GetDefaultMessageHandler();
  std::istringstream stream(text.str());
  ScpParseContext context{handler, YString("<console>"), false, false, false};
  scp_Parse(stream, *handler, context);
  return 1;
}

void runFollowUpCommand(Simulation* simulation, const YString& command, bool local, MessageHandler& handler) {
  if (local && !scp_FindCommand(command.c_str())) {
    handler.info("'%s' is carried out by a front end, and this run has none: not run\n", command);
    return;
  }
  // The suffix is added after the lookup above, which needs the bare command name.
  runScriptLine(simulation, YString(command.str() + " /ne"), local);
}
