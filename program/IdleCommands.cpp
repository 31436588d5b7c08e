// The commands by which a front end says that the user has left or entered
// the command line: each fires its hook.
#include "platform/support/AutoFunc.h"
#include "platform/commands/ScpCommand.h"

namespace {

COMERROR enterIdle(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&, LexArgs*) {
  executeAutoFunction("PostCli");
  return 0;
}

COMERROR exitIdle(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&, LexArgs*) {
  executeAutoFunction("PreCli");
  return 0;
}

const ScpCommandDef kEnterIdle("_EnterIdle", enterIdle, 8, SCP_HERE);
const ScpCommandDef kExitIdle("_ExitIdle", exitIdle, 8, SCP_HERE);

} // namespace
