// The attribute list of a plug-in's model ({name, value} texts) and the
// capabilities the host asks of its instances, which the list decides.
#pragma once

#include <strings.h>

#include "kernel/device/DeviceAuditRecords.h"

struct PluginAttribute {
  const char* name;
  const char* value;
};

// Advanced iteration is supported; a transient restart is allowed unless the
// attribute TRANSIENT_RESTART holds a value other than "TRUE" (any case).
template <int N>
void pluginCapabilities(const PluginAttribute (&attributes)[N], DeviceCapabilities* out) {
  out->advancedIteration = true;
  out->transientRestart = true;
  for (const PluginAttribute& a : attributes)
    if (strcasecmp(a.name, "TRANSIENT_RESTART") == 0 && a.value && *a.value)
      out->transientRestart = strcasecmp(a.value, "TRUE") == 0;
}
