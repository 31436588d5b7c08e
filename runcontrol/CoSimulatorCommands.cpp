// The commands that the co-simulators announce: each name becomes a script
// command, listed to the front end, whose line is offered to the
// co-simulators until one runs it.
#include <list>
#include <mutex>
#include <string>

#include "kernel/ExtSimRegistry.h"
#include "platform/commands/ScpCommand.h"
#include "platform/commands/ScpInterface.h"
#include "platform/commands/ScpRegistry.h"
#include "platform/support/MessageHandler.h"

namespace {

// The command's words joined with single blanks; a word holding a blank or a
// tab stands inside double quotes.
std::string commandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i] ? argv[i] : "";
    if (i > 0)
      line += ' ';
    if (word.find_first_of(" \t") != std::string::npos)
      line += '"' + word + '"';
    else
      line += word;
  }
  return line;
}

COMERROR coSimulatorCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                            const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  YString text;
  const bool handled = extSimRunCommand(commandLine(argc, argv).c_str(), &text);
  if (!text.isEmpty()) {
    if (handled)
      qz_printf("%s", text.c_str());
    else
      messages.error("%s", text);
  }
  return handled ? 0 : 1;
}

// Every command made from an announced name, for the life of the process.
struct CoSimulatorCommands {
  std::mutex mutex;
  std::list<std::string> names; // the commands hold pointers into these
  std::list<ScpCommandDef> commands;
};

CoSimulatorCommands& coSimulatorCommands() {
  static CoSimulatorCommands commands;
  return commands;
}

// A name that is already a command keeps that command: a second co-simulator
// announcing it reaches it through the same dispatch, and a command of the
// program is not hidden.
void registerCoSimulatorCommand(const YString& name) {
  if (name.isEmpty())
    return;
  if (const ScpCommandDef* existing = scp_FindCommand(name.c_str())) {
    if (existing->handler() != coSimulatorCommand)
      sp_GetDefaultMessageHandler()->warning("Co-simulator command '%s' has the name of a command and is not added",
                                             name);
    return;
  }
  CoSimulatorCommands& all = coSimulatorCommands();
  std::lock_guard lock(all.mutex);
  const std::string& kept = all.names.emplace_back(name.str());
  all.commands.emplace_back(kept.c_str(), coSimulatorCommand, ScpInterface::remoteCommandFlag, SCP_HERE);
}

struct RegistrarInstallation {
  RegistrarInstallation() { setExtSimCommandRegistrar(registerCoSimulatorCommand); }
} registrarInstallation;

} // namespace
