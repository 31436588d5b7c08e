// Records filled by the audit and capability passes: one model-audit finding,
// and the two capability flags a device type answers.
#pragma once

#include "platform/support/YString.h"

struct DeviceCapabilities {
  bool advancedIteration = false;
  bool transientRestart = true;
};

struct AuditEntry {
  AuditEntry() = default;
  explicit AuditEntry(const char* instance) : instanceName(instance) {}
  AuditEntry(const char* instance, const char* model, int auditCode, const char* parameter, const char* text)
      : instanceName(instance), modelName(model), code(auditCode), parameterName(parameter), condition(text) {}

  YString instanceName;
  YString modelName;
  int code = 10;
  YString parameterName;
  YString condition;
};
