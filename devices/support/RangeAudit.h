// Findings of the model audit: one with its code, parameter and condition,
// and those of a device value that has bounds (below 0, above 10) or of a
// resistance too small, named after the parameter.
#pragma once

#include "kernel/device/DeviceAuditRecords.h"
#include "platform/support/YList.h"

struct DEVinstance;

// Appends a finding of `code` on `parameter`, with the text of its condition.
void addAuditFinding(const DEVinstance* instance, int code, const char* parameter, const char* condition,
                     YList<AuditEntry>* audit);

// Appends code 7 with "<NAME> < 0" for a negative value and code 8 with
// "<NAME> > 10" for a value above 10.
void auditValueRange(const DEVinstance* instance, const char* parameter, double value, YList<AuditEntry>* audit);

// Appends code 7 with "<NAME> < 1e-07" for a resistance that is given (not 0)
// but below 1e-7 ohm.
void auditSmallResistance(const DEVinstance* instance, const char* parameter, double value,
                          YList<AuditEntry>* audit);
