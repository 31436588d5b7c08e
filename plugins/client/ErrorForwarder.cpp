// The message forwarder, kept apart so that a plug-in that reports nothing
// through it does not carry it.
#include "plugins/client/HostForwarders.h"

void devif_Error(Circuit* circuit, const char* format, PrintfArg a1, PrintfArg a2, PrintfArg a3, PrintfArg a4,
                 PrintfArg a5) {
  pluginHostTable().devif_Error(circuit, format, a1, a2, a3, a4, a5);
}
