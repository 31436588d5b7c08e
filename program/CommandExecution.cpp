// executeCommand: drains the command queue into the script processor.
#include "program/CommandExecution.h"

#include <clocale>
#include <sstream>

#include "program/CommandQueue.h"
#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpParse.h"

bool executeCommand(const char* text, int* error, bool guiAction, const YString& sourceName) {
  CommandQueue& queue = processCommandQueue();
  queue.push(YString(text));
  *error = 0;
  // Numbers in commands use a point as decimal separator, whatever the user's locale.
  std::setlocale(LC_ALL, "C");
  while (!queue.isEmpty()) {
    std::istringstream stream(queue.pop().str());
    MessageHandler* messages = sp_GetDefaultMessageHandler();
    ScpParseContext context;
    context.messages = messages;
    context.sourceName = sourceName;
    context.guiAction = guiAction;
    context.commandExecutor = true;
    *error = scp_Parse(stream, *messages, context) != 0 ? 1 : 0;
  }
  return *error == 0;
}
