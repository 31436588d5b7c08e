// Range findings of the model audit.
#include "devices/support/RangeAudit.h"

#include "kernel/device/DEVinstance.h"

// Findings are built here from the instance's name and the given texts, then added to the caller's
// list. The range checks come through addFinding, which first joins the parameter's name and the
// bound.
void addAuditFinding(const DEVinstance* instance, int code, const char* parameter, const char* condition,
                     YList<AuditEntry>* audit) {
  AuditEntry entry(instance->name);
  entry.code = code;
  entry.parameterName = YString(parameter);
  entry.condition = YString(condition);
  audit->add(entry);
}

namespace {

void addFinding(const DEVinstance* instance, int code, const char* parameter, const char* bound,
                YList<AuditEntry>* audit) {
  // The bound's text must start with a space, since none is put in between.
  YString condition(parameter);
  condition += bound;
  addAuditFinding(instance, code, parameter, condition, audit);
}

} // namespace

void auditValueRange(const DEVinstance* instance, const char* parameter, double value, YList<AuditEntry>* audit) {
  // Exactly 0, exactly 10 and NaN give no finding.
  if (value < 0)
    addFinding(instance, 7, parameter, " < 0", audit);
  if (value > 10)
    addFinding(instance, 8, parameter, " > 10", audit);
}

void auditSmallResistance(const DEVinstance* instance, const char* parameter, double value,
                          YList<AuditEntry>* audit) {
  // Negative values are reported here as well, with the same text.
  if (value != 0 && value < 1e-7)
    addFinding(instance, 7, parameter, " < 1e-07", audit);
}
