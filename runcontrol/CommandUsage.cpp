// The shared usage answers of the commands.
#include "runcontrol/CommandUsage.h"

#include "platform/support/ArgSwitch.h"
#include "platform/support/MessageHandler.h"

// Sets the command name before its usage text and returns nothing, so the caller picks its own
// return value.
void reportBadArguments(const char* command, const char* usage, MessageHandler& handler) {
  handler.error("Bad arguments to command. Correct usage:\n%s %s", command, usage);
}

bool answerUsage(const WordArray& words, const char* command, const char* usage, MessageHandler& handler) {
  if (words.count() < 0) {
    reportBadArguments(command, usage, handler);
    return true;
  }
  // The count is tested first, so words[0] is read only when one word exists.
  if (words.count() == 1 && words[0] == "?") {
    handler.info("Usage:\n%s %s", command, usage);
    return true;
  }
  return false;
}
