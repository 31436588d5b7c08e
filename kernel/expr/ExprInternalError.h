// Reports an impossible state of the expression engine as "Error found in
// module %s, line %d" through the default message handler.
#pragma once

void reportExprInternalError(const char* module, int line);
