// The event services of code models, on the engine data their instance was
// enrolled with.
#include "eventdriven/EventStateServices.h"

#include <mutex>

#include "codemodels/CodeModelRecords.h"
#include "eventdriven/EventEngine.h"

namespace {

// Passes a code model's state and queue requests to the engine that `eventData` points to, under
// the instance's own index. An instance without an engine gets no state and its requests are
// ignored.
EvtCircuitData* engineOf(MIFinstance* instance) { return static_cast<EvtCircuitData*>(instance->eventData); }

std::mutex& queueLock() {
  static std::mutex lock;
  return lock;
}

} // namespace

void cm_event_alloc_func(MIFinstance* instance, int tag, int bytes) {
  if (EvtCircuitData* data = engineOf(instance))
    evtStateAlloc(*data, instance->eventIndex, tag, bytes);
}

void* cm_event_get_ptr_func(MIFinstance* instance, int tag, int timepoint) {
  EvtCircuitData* data = engineOf(instance);
  return data ? evtStatePointer(*data, instance->eventIndex, tag, timepoint) : nullptr;
}

void cm_event_queue_func(MIFinstance* instance, double time, void* data) {
  EvtCircuitData* engine = engineOf(instance);
  // evtBeginSweepPoint empties the queues, so a call requested before the first one would be lost
  // anyway.
  if (!engine || !engine->historiesBuilt)
    return;
  // One lock serves the queue requests of all engines.
  std::lock_guard lock(queueLock());
  if (time > engine->currentTime)
    evtQueueInstance(*engine, instance->eventIndex, engine->currentTime, time, data);
}
