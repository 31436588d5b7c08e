// The cause of a failed XML step (see sp_LastXmlError), reported before the
// message of what failed when there is one.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/XmlDocument.h"

inline void reportXmlFailureCause(MessageHandler& handler) {
  if (const YString cause = sp_LastXmlError(); !cause.isEmpty())
    handler.error("%s", cause);
}

inline void reportXmlFailureCause(Circuit* circuit) {
  if (const YString cause = sp_LastXmlError(); !cause.isEmpty())
    CKTwriteError(circuit, "%s", cause);
}
