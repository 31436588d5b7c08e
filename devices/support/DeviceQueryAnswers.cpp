// The shared answers to the framework's per-device queries.
#include "devices/support/DeviceQueryAnswers.h"

#include <strings.h>

#include "kernel/SimErrorCode.h"

// Both flags are set before the scan, so an empty table, or one without the row, leaves the
// restart allowed. The first matching row decides and ends the scan; rows with a null key are
// skipped. "true" allows the restart, "1" does not.
void capabilitiesFromAttributes(std::span<const DeviceAttribute> attributes, DeviceCapabilities* capabilities) {
  capabilities->advancedIteration = true;
  capabilities->transientRestart = true;
  for (const DeviceAttribute& row : attributes) {
    if (row.key && strcasecmp(row.key, "TRANSIENT_RESTART") == 0) {
      capabilities->transientRestart = !row.value || strcasecmp(row.value, "TRUE") == 0;
      return;
    }
  }
}

void standardWeight(Circuit*, DEVinstance*, double* weight) { *weight = 0.02; }

void linearDeviceAdvancedIteration(Circuit*, DEVinstance*, bool* supported) { *supported = true; }

int noGroupLoad(DEVmodel*, Circuit*, DEVmodel**) { return OK; }
