// The model audit of a device value that has bounds: a finding below 0 and
// one above 10, named after the parameter.
#pragma once

#include "kernel/device/DeviceAuditRecords.h"
#include "platform/support/YList.h"

struct DEVinstance;

// Appends code 7 with "<NAME> < 0" for a negative value and code 8 with
// "<NAME> > 10" for a value above 10.
void auditValueRange(const DEVinstance* instance, const char* parameter, double value, YList<AuditEntry>* audit);

// Appends code 7 with "<NAME> < 1e-07" for a resistance that is given (not 0)
// but below 1e-7 ohm.
void auditSmallResistance(const DEVinstance* instance, const char* parameter, double value,
                          YList<AuditEntry>* audit);
