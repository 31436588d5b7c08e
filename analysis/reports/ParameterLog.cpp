// Dispatch of the parameter log to the installed implementation.
#include "analysis/reports/ParameterLog.h"

// Each call looks up the installed table afresh and forwards its arguments unchanged. Without a
// table, or with a null entry for that call, it does nothing, so an implementation may leave
// callbacks out.
void CKTparamLogBegin(Circuit* circuit, RunContext* context, SweepIterator* iterator) {
  if (const ParameterLog* log = InstalledTable<ParameterLog>::get(); log && log->begin)
    log->begin(circuit, context, iterator);
}

void CKTparamLogStep(Circuit* circuit, RunContext* context, SweepIterator* iterator, std::uint64_t seed) {
  if (const ParameterLog* log = InstalledTable<ParameterLog>::get(); log && log->step)
    log->step(circuit, context, iterator, seed);
}

void CKTparamLogEnd(Circuit* circuit, RunContext* context) {
  if (const ParameterLog* log = InstalledTable<ParameterLog>::get(); log && log->end)
    log->end(circuit, context);
}
