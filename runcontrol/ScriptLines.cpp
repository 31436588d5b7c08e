// Running a run's script lines through the script processor.
#include "runcontrol/ScriptLines.h"

#include <sstream>

#include "platform/kelvar/MessageHandler.h"
#include "platform/prandle/ScpParse.h"

int runScriptLine(Simulation*, const YString& text, bool local) {
  if (!local)
    return 1;
  MessageHandler* handler = sp_GetDefaultMessageHandler();
  std::istringstream stream(text.str());
  ScpParseContext context{handler, YString("<console>"), false, false, false};
  scp_Parse(stream, *handler, context);
  return 1;
}
