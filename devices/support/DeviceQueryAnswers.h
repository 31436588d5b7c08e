// Answers that several devices give to the framework's per-device queries:
// capabilities read from a device's attribute table, the standard load-cost
// weight, the advanced-iteration answer of linear devices, and the group load
// of devices that load each instance alone.
#pragma once

#include <span>

#include "kernel/device/DeviceAuditRecords.h"

class Circuit;
struct DEVinstance;
struct DEVmodel;

// One row of a device's table of attribute texts ("NAME", "WEIGHT", ...).
struct DeviceAttribute {
  const char* key;
  const char* value;
};

// Advanced iteration supported; transient restart allowed unless the table
// has a "TRANSIENT_RESTART" row whose value is not "TRUE" (keys and values
// compared without case; a row without a value allows the restart).
void capabilitiesFromAttributes(std::span<const DeviceAttribute> attributes, DeviceCapabilities* capabilities);

// The load-cost weight 0.02.
void standardWeight(Circuit* circuit, DEVinstance* instance, double* weight);

// Linear devices support advanced iteration.
void linearDeviceAdvancedIteration(Circuit* circuit, DEVinstance* instance, bool* supported);

// A group load with nothing to do: the device's instances load themselves.
int noGroupLoad(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray);
