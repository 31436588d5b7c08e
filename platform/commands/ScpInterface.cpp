// The script processor's own remote-command operations.
#include "platform/commands/ScpInterface.h"

#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpParse.h"
#include "platform/commands/ScpRegistry.h"

#include <sstream>

namespace {
// Runs the text on the calling thread and returns when its last line is done. One failing line
// makes the result false, though the other lines have run.
bool runText(const std::string& text, bool guiAction) {
  ScpParseContext context;
  context.messages = sp_GetDefaultMessageHandler();
  context.guiAction = guiAction;
  context.sourceName = "<remote>";
  std::istringstream stream(text);
  return scp_Parse(stream, *context.messages, context) == 0;
}
} // namespace

bool ScpInterface::getRemoteCommands(YList<RemoteCommandInfo>* list) {
  if (list == nullptr) return false;
  // scp_Commands returns a sorted copy, so the list is filled in name order and without holding
  // the registry's lock.
  for (const ScpCommandDef* command : scp_Commands())
    if (command->flags() & remoteCommandFlag) list->add(RemoteCommandInfo{command->name(), command->flags()});
  return true;
}

bool ScpInterface::runRemoteCommand(const YString& name, const YString& arguments, bool guiAction, bool, bool echo) {
  // The joined text is split into words again by the parser, so an argument containing blanks must
  // arrive in quotes: a "b c" gives two arguments.
  std::string text = std::string(name.c_str()) + " " + arguments.c_str();
  if (echo) sp_GetDefaultMessageHandler()->printf("%s\n", text.c_str());
  return runText(text, guiAction);
}

void ScpInterface::enterCommand(const char* text) {
  if (text != nullptr) runText(text, false);
}
