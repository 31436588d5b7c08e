// The queues of instance calls and output changes and the histories of node
// values and instance states: scheduling with inertial cancellation, the
// events due at a time, commitment at an accepted time point and roll-back
// when the analogue side shortens its step.
#include <algorithm>

#include "codemodels/CodeModelRecords.h"
#include "eventdriven/EventEngine.h"

namespace {

// Keeps one time-ordered list of events per output and per instance, with `current` marking the
// first event not yet processed. Events are queued by evtQueueInstance and evtScheduleOutput,
// taken at their time by evtProcessDueEvents, and stay in the list until evtAcceptTimePoint drops
// them, so that evtRollBack can make them pending again. The pending lists name the queues with
// work left and go with a cached earliest time; the modified lists name what has changed since the
// last accept, which is what an accept or a roll-back has to visit. evtBeginSweepPoint must run
// first, as it builds the values, histories and port pointers.
constexpr double kNothingPending = 1e30;
// Answered by evtNextEventTime for a circuit without event instances; it is larger than the 1e30
// that means instances exist but nothing is queued.
constexpr double kNoEventInstances = 1e100;
// State records an instance keeps after an accept (the newest and five older).
constexpr std::size_t kKeptStateRecords = 6;

// Keeps in `pending` the lists that still have an event to process and
// answers the earliest of their times.
template <class Event> double rebuildPending(IndexList& pending, const std::vector<EvtEventList<Event>>& lists) {
  // Stays at 1e30 when no list has an event left. Lists are sorted by time, so looking at the
  // `current` event of each is enough: next events at 3 and 7 answer 3.
  double next = kNothingPending;
  std::vector<std::int32_t> kept;
  for (std::int32_t i : pending.items) {
    const EvtEventList<Event>& list = lists[static_cast<std::size_t>(i)];
    if (list.current < list.events.size()) {
      kept.push_back(i);
      next = std::min(next, list.events[list.current].time);
    } else {
      // The flag marks membership in `items`, so an index left out of `kept` must lose its flag
      // too, or the two would disagree.
      pending.flag[static_cast<std::size_t>(i)] = 0;
    }
  }
  pending.items.swap(kept);
  return next;
}

// The place of an output's value among its node's values: its driver slot
// when the node has several drivers.
DigitalValue& outputPlace(std::vector<EvtNodeValue>& values, const EvtOutput& output) {
  // Returns a reference, so callers can both compare and assign. It works on `values` and
  // `newValues` alike, because evtBeginSweepPoint gives both the same driver slots.
  EvtNodeValue& v = values[static_cast<std::size_t>(output.nodeIndex)];
  return v.drivers.empty() ? v.value : v.drivers[static_cast<std::size_t>(output.outputSlot)];
}

// Drops processed events, which no roll-back can reach after an accept.
template <class Event> void dropProcessed(EvtEventList<Event>& list) {
  // `current` must go back to 0 together with the erase, since it is an index into the list: with
  // 5 events and `current` 3, the two left are at 0 and 1.
  list.events.erase(list.events.begin(), list.events.begin() + static_cast<std::ptrdiff_t>(list.current));
  list.current = 0;
}

} // namespace

// Outside a transient only the start point resets the engine; later points of such a sweep return
// here and go on from the values, states and queues they find.
void evtBeginSweepPoint(EvtCircuitData& data, bool atStartPoint, int analysisType) {
  if (!data.hasInstances() || (!atStartPoint && analysisType != EVT_TRAN))
    return;
  for (auto& list : data.outputQueue)
    list = {};
  for (auto& list : data.instanceQueue)
    list = {};
  for (IndexList* l : {&data.outputsModified, &data.outputsPending, &data.outputsChanged, &data.instancesModified,
                       &data.instancesPending, &data.toCall, &data.nodesModified, &data.changedNodes,
                       &data.statesModified})
    l->clear();
  std::fill(data.callData.begin(), data.callData.end(), nullptr);
  // These next-event times mean nothing while the pending lists are empty; readers test for
  // emptiness first, and the first event queued overwrites them.
  data.outputNextTime = data.instanceNextTime = data.lastAcceptedTime = 0.0;

  const std::size_t nodes = data.nodes.size();
  data.values.assign(nodes, {});
  data.loads.assign(nodes, {});
  // Only nodes with several outputs get driver slots; an empty `drivers` is how the rest of the
  // code recognises a node whose single value is written directly.
  for (std::size_t n = 0; n < nodes; ++n)
    if (data.nodes[n].numOutputs > 1)
      data.values[n].drivers.assign(static_cast<std::size_t>(data.nodes[n].numOutputs), DigitalValue{});
  data.newValues = data.values;
  data.nodeHistory.assign(nodes, {});
  // Every history starts with one record, because an accept computes size() - 1 and a roll-back
  // reads back().
  for (std::size_t n = 0; n < nodes; ++n)
    data.nodeHistory[n].records.push_back(data.values[n]);
  data.states.assign(data.instances.size(), {});

  // Ports read from `values` and write to `newValues` through raw pointers into these vectors.
  // Neither vector may be resized or reassigned as a whole without setting the pointers again.
  for (const EvtPort& p : data.ports) {
    MIFport& port = *p.port;
    EvtNodeValue& value = data.values[static_cast<std::size_t>(p.nodeIndex)];
    EvtNodeValue& working = data.newValues[static_cast<std::size_t>(p.nodeIndex)];
    port.eventInput = port.invert ? &value.inverted : &value.value;
    port.eventOutput = working.drivers.empty() ? &working.value
                                               : &working.drivers[static_cast<std::size_t>(port.outputSlot)];
  }
  for (MIFinstance* instance : data.instances)
    instance->loadedOnce = 0;
  // Later steps depend on these: cm_event_queue_func ignores requests until `historiesBuilt` is
  // set, and a cleared `eventDataStarted` makes the next evtWriteEventData write every node once
  // before it turns to changes.
  data.currentTime = 0.0;
  data.historiesBuilt = true;
  data.eventDataStarted = false;
}

// Inserts the call in time order among the unprocessed events: with 2 and 5 waiting, a call at 3
// goes between them. A second request for a time already queued adds nothing, and the `callData`
// of the first one stands.
void evtQueueInstance(EvtCircuitData& data, int instance, double postedTime, double time, void* callData) {
  // With nothing pending the cached time is left over from earlier work, so it is replaced without
  // a comparison.
  if (data.instancesPending.empty() || time < data.instanceNextTime)
    data.instanceNextTime = time;
  EvtEventList<EvtInstanceEvent>& list = data.instanceQueue[static_cast<std::size_t>(instance)];
  auto at = list.events.begin() + static_cast<std::ptrdiff_t>(list.current);
  for (; at != list.events.end() && at->time <= time; ++at)
    if (at->time == time)
      return; // one call per instance and time
  list.events.insert(at, EvtInstanceEvent{time, postedTime, callData});
  data.instancesModified.add(instance);
  data.instancesPending.add(instance);
}

// A new event cancels all unprocessed events at or after its own time, and, when both are
// inertial, the earlier ones as well. With an inertial event waiting at 5, an inertial one for 8
// removes it, so the short pulse never reaches the node.
void evtScheduleOutput(EvtCircuitData& data, int output, const DigitalValue& value, bool inertial, double postedTime,
                       double time) {
  if (data.outputsPending.empty() || time < data.outputNextTime)
    data.outputNextTime = time;
  EvtEventList<EvtOutputEvent>& list = data.outputQueue[static_cast<std::size_t>(output)];
  std::size_t k = list.current;
  for (; k < list.events.size() && list.events[k].time < time; ++k) {
    EvtOutputEvent& earlier = list.events[k];
    if (inertial && earlier.inertial && !earlier.removed) {
      // Cancelled events are marked and not erased, with the time of the cancellation, so that
      // evtRollBack can revive them if that time is undone.
      earlier.removed = true;
      earlier.removedTime = postedTime;
    }
  }
  // An older event at exactly the same time lies at or behind `k` and is cancelled too; the new
  // event is put in front of it.
  for (std::size_t j = k; j < list.events.size(); ++j)
    if (!list.events[j].removed) {
      list.events[j].removed = true;
      list.events[j].removedTime = postedTime;
    }
  EvtOutputEvent event;
  event.time = time;
  event.postedTime = postedTime;
  event.value = value;
  event.inertial = inertial;
  list.events.insert(list.events.begin() + static_cast<std::ptrdiff_t>(k), event);
  data.outputsModified.add(output);
  data.outputsPending.add(output);
}

// `time` is compared for equality, so it must be the exact value evtNextEventTime gave. Outputs
// come first, then instance calls; both parts run when their times coincide.
void evtProcessDueEvents(EvtCircuitData& data, double time) {
  data.currentTime = time;
  if (!data.outputsPending.empty() && time == data.outputNextTime) {
    for (std::int32_t o : data.outputsPending.items) {
      EvtEventList<EvtOutputEvent>& list = data.outputQueue[static_cast<std::size_t>(o)];
      if (list.current >= list.events.size() || list.events[list.current].time != time)
        continue;
      const EvtOutputEvent& event = list.events[list.current];
      const EvtOutput& output = data.outputs[static_cast<std::size_t>(o)];
      // A cancelled event, or one that repeats the value already there, is used up without marking
      // the output as changed. Otherwise both copies of the value are updated, to keep the ports'
      // working value in step with the one being read.
      if (!event.removed && !(outputPlace(data.values, output) == event.value)) {
        outputPlace(data.newValues, output) = event.value;
        outputPlace(data.values, output) = event.value;
        data.outputsChanged.add(o);
      }
      ++list.current;
      // Cancelled events directly behind are skipped now, so that rebuildPending does not report
      // their times as event times.
      while (list.current < list.events.size() && list.events[list.current].removed)
        ++list.current;
      data.outputsModified.add(o);
    }
    data.outputNextTime = rebuildPending(data.outputsPending, data.outputQueue);
  }
  if (!data.instancesPending.empty() && time == data.instanceNextTime) {
    for (std::int32_t i : data.instancesPending.items) {
      EvtEventList<EvtInstanceEvent>& list = data.instanceQueue[static_cast<std::size_t>(i)];
      if (list.current >= list.events.size() || list.events[list.current].time != time)
        continue;
      data.toCall.add(i);
      // A request without data leaves the pointer of an earlier call in place.
      if (list.events[list.current].data)
        data.callData[static_cast<std::size_t>(i)] = list.events[list.current].data;
      ++list.current;
      data.instancesModified.add(i);
    }
    data.instanceNextTime = rebuildPending(data.instancesPending, data.instanceQueue);
  }
}

// The cached times count only while their list has entries; otherwise they are stale.
double evtNextEventTime(const EvtCircuitData& data) {
  if (!data.hasInstances())
    return kNoEventInstances;
  double next = kNothingPending;
  if (!data.instancesPending.empty())
    next = std::min(next, data.instanceNextTime);
  if (!data.outputsPending.empty())
    next = std::min(next, data.outputNextTime);
  return next;
}

// Makes everything up to `time` final: processed events go, histories are shortened and the
// modified lists are emptied, so a later roll-back cannot go behind this point.
void evtAcceptTimePoint(EvtCircuitData& data, Circuit* circuit, double time) {
  if (!data.hasInstances())
    return;
  // Set before the evaluation, because cm_event_queue_func posts with this time and refuses calls
  // that do not lie after it.
  data.currentTime = time;
  evtEvaluateHybrids(data, circuit, EVT_TRAN);
  for (std::int32_t i : data.instancesModified.items)
    dropProcessed(data.instanceQueue[static_cast<std::size_t>(i)]);
  data.instancesModified.clear();
  for (std::int32_t o : data.outputsModified.items)
    dropProcessed(data.outputQueue[static_cast<std::size_t>(o)]);
  data.outputsModified.clear();
  data.lastAcceptedTime = time;
  // A node keeps its newest value and the one before it.
  for (std::int32_t n : data.nodesModified.items) {
    EvtNodeHistory& h = data.nodeHistory[static_cast<std::size_t>(n)];
    if (h.records.size() > 2)
      h.records.erase(h.records.begin(), h.records.end() - 2);
    // Index 1 when two records are kept, 0 when there is only one. Records added after it belong
    // to the next step and are what a roll-back may cut.
    h.lastAccepted = h.records.size() - 1;
  }
  data.nodesModified.clear();
  for (std::int32_t i : data.statesModified.items) {
    EvtInstanceState& s = data.states[static_cast<std::size_t>(i)];
    // The blocks of dropped records are moved to `spareBlocks`, so their memory stays available.
    while (s.records.size() > kKeptStateRecords) {
      s.spareBlocks.push_back(std::move(s.records.front().block));
      s.records.erase(s.records.begin());
    }
  }
  data.statesModified.clear();
}

// Restores the engine as it stood at `time`, which must not lie before the last accept. Only what
// the modified lists name is visited, as nothing else has changed since then.
void evtRollBack(EvtCircuitData& data, double time) {
  if (!data.hasInstances())
    return;
  std::vector<std::int32_t> stillModified;
  for (std::int32_t n : data.nodesModified.items) {
    EvtNodeHistory& h = data.nodeHistory[static_cast<std::size_t>(n)];
    // The last accepted record always survives. Of the newer ones those up to `time` stay, and the
    // last one kept becomes the node's value again.
    std::size_t keep = h.lastAccepted + 1;
    while (keep < h.records.size() && h.records[keep].time <= time)
      ++keep;
    h.records.resize(keep);
    data.values[static_cast<std::size_t>(n)] = h.records.back();
    data.newValues[static_cast<std::size_t>(n)] = h.records.back();
    // A node that still has records after the accepted one stays listed, so that the next accept
    // or roll-back finds it.
    if (h.records.size() > h.lastAccepted + 1)
      stillModified.push_back(n);
    else
      data.nodesModified.flag[static_cast<std::size_t>(n)] = 0;
  }
  data.nodesModified.items.swap(stillModified);

  for (std::int32_t i : data.statesModified.items) {
    EvtInstanceState& s = data.states[static_cast<std::size_t>(i)];
    // The oldest record stays whatever its time, since the instance's state needs a block to live
    // in.
    while (s.records.size() > 1 && s.records.back().time > time) {
      s.spareBlocks.push_back(std::move(s.records.back().block));
      s.records.pop_back();
    }
  }

  for (std::int32_t o : data.outputsModified.items) {
    EvtEventList<EvtOutputEvent>& list = data.outputQueue[static_cast<std::size_t>(o)];
    // Events posted after `time` never happened. Those posted earlier stay, even if already
    // processed: one posted at 10 for 12 is pending again after a roll-back to 11.
    std::erase_if(list.events, [&](const EvtOutputEvent& e) { return e.postedTime > time; });
    for (EvtOutputEvent& e : list.events)
      if (e.removed && e.removedTime > time)
        e.removed = false;
    list.current = 0;
    while (list.current < list.events.size() && list.events[list.current].time <= time)
      ++list.current;
    // The list may have left the pending set when its last event was processed. Adding each one is
    // harmless, as rebuildPending drops those with nothing left.
    data.outputsPending.add(o);
  }
  data.outputNextTime = rebuildPending(data.outputsPending, data.outputQueue);

  for (std::int32_t i : data.instancesModified.items) {
    EvtEventList<EvtInstanceEvent>& list = data.instanceQueue[static_cast<std::size_t>(i)];
    std::erase_if(list.events, [&](const EvtInstanceEvent& e) { return e.postedTime > time; });
    list.current = 0;
    while (list.current < list.events.size() && list.events[list.current].time <= time)
      ++list.current;
    data.instancesPending.add(i);
  }
  data.instanceNextTime = rebuildPending(data.instancesPending, data.instanceQueue);
  // Changes and calls gathered for the abandoned event times must not be carried out.
  data.outputsChanged.clear();
  data.changedNodes.clear();
  data.toCall.clear();
  data.currentTime = time;
}

// Tags lie one after another in a single block: reserving 8 and then 4 bytes gives offsets 0 and 8
// and a block of 12. Growing the block may move it, so state pointers should be fetched after the
// last reservation.
void evtStateAlloc(EvtCircuitData& data, int instance, int tag, int bytes) {
  if (static_cast<std::size_t>(instance) >= data.states.size())
    data.states.resize(static_cast<std::size_t>(instance) + 1);
  EvtInstanceState& s = data.states[static_cast<std::size_t>(instance)];
  s.tags.push_back(EvtStateTag{tag, bytes, s.stateSize});
  s.stateSize += bytes;
  if (s.records.empty())
    s.records.push_back(EvtStateRecord{data.currentTime, {}});
  s.records.back().block.resize(static_cast<std::size_t>(s.stateSize), 0);
}

void* evtStatePointer(EvtCircuitData& data, int instance, int tag, int timepoint) {
  if (instance < 0 || static_cast<std::size_t>(instance) >= data.states.size())
    return nullptr;
  EvtInstanceState& s = data.states[static_cast<std::size_t>(instance)];
  const auto found = std::find_if(s.tags.begin(), s.tags.end(), [&](const EvtStateTag& t) { return t.tag == tag; });
  if (found == s.tags.end() || s.records.empty())
    return nullptr;
  // A negative `timepoint` counts as 0 and one too large as the oldest record: with 3 records, 1
  // gives index 1 and 7 gives index 0.
  const std::size_t back = std::min(static_cast<std::size_t>(std::max(timepoint, 0)), s.records.size() - 1);
  return s.records[s.records.size() - 1 - back].block.data() + found->offset;
}
