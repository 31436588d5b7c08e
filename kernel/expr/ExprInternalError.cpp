// Internal errors of the expression engine go to the default message handler.
#include "kernel/expr/ExprInternalError.h"

#include "platform/support/MessageHandler.h"

void reportExprInternalError(const char* module, int line) {
  sp_GetDefaultMessageHandler()->error("Error found in module %s, line %d", module, line);
}
