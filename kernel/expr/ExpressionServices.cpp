// The installed solution-engine services of the expression functions.
#include "kernel/expr/ExpressionServices.h"

#include <atomic>

namespace {
// Keeps one process-wide function pointer per engine service and forwards requests to it. Each
// request loads its pointer once into a local, so the null test and the call use the same function
// even if another thread installs a new one in between.
std::atomic<TempBreakService> tempBreakService{nullptr};
std::atomic<DiscontinuityService> discontinuityService{nullptr};
} // namespace

void installTempBreakService(TempBreakService service) { tempBreakService.store(service); }
void installDiscontinuityService(DiscontinuityService service) { discontinuityService.store(service); }

bool CKTrequestTempBreak(Circuit* circuit, double time) {
  const TempBreakService service = tempBreakService.load();
  return service && service(circuit, time, "");
}

void CKTsignalDiscontinuity(Circuit* circuit, const char* instanceName) {
  if (const DiscontinuityService service = discontinuityService.load())
    service(circuit, instanceName);
}
