// The circuit's transient breakpoint queue and its host services.
#include "loadservices/Breakpoints.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kernel/Circuit.h"
#include "kernel/expr/ExpressionServices.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/SimEventLog.h"
#include "loadservices/TransientJobAccess.h"
#include "platform/support/AutoFunc.h"

// Keeps one time-ordered list of transient breakpoints per circuit, fed by direct requests and by
// device ring queues. Both routes end in insertRequest, which inserts, moves or merges a time
// depending on its neighbours. Queues are drained lazily: an append raises the flag shared through
// the queue's changed pointer, and the next CKTgetBreak takes over just the entries that matter at
// the head of the list. Cleared heads stay at the front of the same vector until CKTclearBreak
// compacts it, so positions count from consumedCount.
BreakQueue::BreakQueue(int capacity) : ring(static_cast<std::size_t>(capacity)) { assert(capacity > 0); }

void BreakQueue::append(double time, std::uint8_t flag) {
  // A time that is not finite would stop the queue from ever being merged.
  if (!std::isfinite(time))
    return;
  // A full ring doubles, its entries kept in order: a device's pending
  // breakpoints are never dropped.
  if (count == static_cast<int>(ring.size())) {
    // Copies from the oldest entry on: with readIndex 2 and four entries, slots 2, 3, 0, 1 become
    // 0 to 3. The modulus may be count because a full ring holds exactly as many entries as it has
    // slots.
    YVector<SimpleBreakPoint> grown(2 * ring.size());
    for (int k = 0; k < count; ++k)
      grown[static_cast<std::size_t>(k)] = ring[static_cast<std::size_t>((readIndex + k) % count)];
    ring.swap(grown);
    readIndex = 0;
  }
  const int capacity = static_cast<int>(ring.size());
  ring[static_cast<std::size_t>((readIndex + count) % capacity)] = SimpleBreakPoint{time, flag};
  ++count;
  if (changed)
    *changed = true;
}

double BreakQueue::peek(int k) const {
  if (k < 0 || k >= count)
    return 0.0;
  return ring[static_cast<std::size_t>((readIndex + k) % static_cast<int>(ring.size()))].time;
}

SimpleBreakPoint BreakQueue::pop() {
  assert(count > 0);
  const SimpleBreakPoint entry = ring[static_cast<std::size_t>(readIndex)];
  readIndex = (readIndex + 1) % static_cast<int>(ring.size());
  --count;
  return entry;
}

BreakPointData::BreakPointData(Circuit* owner) : circuit(owner) {
  queues.reserve(5);
  entries.reserve(10);
}

// A device may still hold a reference to its queue, and an append after this point would otherwise
// write through a dangling pointer.
BreakPointData::~BreakPointData() {
  for (YRef<BreakQueue>& queue : queues)
    queue->changed = nullptr;
}

namespace {

constexpr int kCompactAfter = 50;

double jobMinStep(Circuit* circuit) { return devif_GetMinTimeStep(circuit); }

// A request merges into an existing entry: a soft entry stays soft only when
// the request is soft too.
void mergeInto(BreakInfo& entry, std::uint8_t flag, double spacing, int* id) {
  if (!flag)
    entry.flag = 0;
  entry.spacing = std::min(entry.spacing, spacing);
  ++entry.requestCount;
  *id = entry.id;
}

void insertEntry(BreakPointData& data, int position, double time, double spacing, std::uint8_t flag,
                 const char* owner, int* id) {
  const std::size_t at = static_cast<std::size_t>(data.consumedCount + position);
  // The extra element gives the tail room to shift up by one. Growth can reallocate the vector, so
  // BreakInfo pointers taken before this call must not be used after it.
  data.entries.emplace_back();
  std::move_backward(data.entries.begin() + at, data.entries.end() - 1, data.entries.end());
  BreakInfo& entry = data.entries[at];
  // Ids start at 1, which keeps 0 and -1 free to mean that there is no breakpoint.
  entry = BreakInfo{time, spacing, flag, 1, ++data.lastId, owner};
  ++data.pendingCount;
  *id = entry.id;
}

void removePending(BreakPointData& data, int position) {
  const std::size_t at = static_cast<std::size_t>(data.consumedCount + position);
  std::move(data.entries.begin() + at + 1, data.entries.end(), data.entries.begin() + at);
  data.entries.resize(data.entries.size() - 1);
  --data.pendingCount;
}

// The first pending entry whose time is not below t.
int firstNotBelow(BreakPointData& data, double t) {
  const BreakInfo* pending = data.pending();
  return static_cast<int>(
      std::lower_bound(pending, pending + data.pendingCount, t,
                       [](const BreakInfo& entry, double time) { return entry.time < time; }) -
      pending);
}

// Needs at most two passes, because a move sets dropWhenClose and every branch then returns. With
// c = 1 and entries at 10 and 12, a request for 10.4 moves to 11 and is inserted there; with
// entries at 10 and 11.2 it moves to 11 and merges into 11.2.
void insertRequest(BreakPointData& data, double t, std::uint8_t flag, bool dropWhenClose, double c,
                   const char* owner, int* id) {
  for (;;) {
    BreakInfo* pending = data.pending();
    const int i = firstNotBelow(data, t);
    if (i == data.pendingCount) {
      if (data.pendingCount > 0) {
        BreakInfo& last = pending[data.pendingCount - 1];
        // Behind the last entry a close request is merged even without dropWhenClose: with c = 1,
        // 10.4 simply joins a last entry at 10.
        if (t - last.time < c) {
          mergeInto(last, flag, t + c - last.time, id);
          return;
        }
      }
      insertEntry(data, data.pendingCount, t, c, flag, owner, id);
      return;
    }
    BreakInfo& next = pending[i];
    // The later neighbour is tried first, but only within half of c. The merged spacing runs from
    // that entry to the end of the request's own window: t = 10, c = 1 and an entry at 10.3 give
    // 0.7.
    if (next.time - t <= c / 2) {
      mergeInto(next, flag, t + c - next.time, id);
      return;
    }
    if (i == 0 || t - pending[i - 1].time >= c) {
      insertEntry(data, i, t, c, flag, owner, id);
      return;
    }
    BreakInfo& previous = pending[i - 1];
    if (dropWhenClose) {
      mergeInto(previous, flag, c, id);
      return;
    }
    t = previous.time + c;
    // Rounding can leave the sum slightly less than c away from the previous entry, and the second
    // pass could then merge the request into it. Doubling the nudge ends the loop even if the
    // first one does not close the gap.
    for (double nudge = std::numeric_limits<double>::epsilon() * t; t - previous.time < c; nudge *= 2)
      t += nudge;
    flag = 1;
    dropWhenClose = true;
  }
}

void insertFromQueue(BreakPointData& data, BreakQueue& queue) {
  const SimpleBreakPoint entry = queue.pop();
  const double spacing = queue.spacing > 0 ? queue.spacing : jobMinStep(data.circuit);
  int id = -1;
  insertRequest(data, entry.time, entry.flag, queue.dropWhenClose != 0, spacing, queue.owner, &id);
}

void mergeQueues(BreakPointData& data) {
  if (data.queues.empty() || !data.changed)
    return;
  BreakQueue* earliest = nullptr;
  double earliestEnd = 0.0;
  for (YRef<BreakQueue>& queue : data.queues) {
    if (queue->count == 0)
      continue;
    // Queues compete by the end of their first entry's window, not by its time; on a tie the queue
    // added first wins.
    const double end = queue->peek(0) + queue->spacing;
    if (!earliest || end < earliestEnd) {
      earliest = queue.get();
      earliestEnd = end;
    }
  }
  // At most one entry is taken here. With the head at 10 and a spacing of 2, a queue entry at 7
  // has its window end at 9, so it becomes the new head.
  if (earliest && (data.pendingCount == 0 || data.pending()[0].time > earliestEnd))
    insertFromQueue(data, *earliest);
  for (YRef<BreakQueue>& queue : data.queues) {
    while (queue->count > 0 && data.pendingCount > 0) {
      // The head is read again in each round because an insertion can replace it. With the head at
      // 10 and a spacing of 2, entries from 8 to 10 are taken, and later ones below 12 only with
      // dropWhenClose. The first entry outside this range stops the queue, and the rest wait in
      // the ring.
      const double h = data.pending()[0].time;
      const double e = queue->peek(0);
      const bool beforeHead = h - e >= 0 && h - e <= queue->spacing;
      const bool justAfterHead = queue->dropWhenClose && e - h >= 0 && e - h < queue->spacing;
      if (!beforeHead && !justAfterHead)
        break;
      insertFromQueue(data, *queue);
    }
  }
  data.changed = false;
}

} // namespace

int CKTsetBreak(Circuit* circuit, double time, int* id, const BreakSpec& spec) {
  *id = -1;
  // A NaN would break the queue's time order; an infinite time is never reached.
  if (!std::isfinite(time))
    return E_PARMVAL;
  const double accepted = circuit->lastAcceptedTime;
  // A time already passed is no error: the result is 0 and the id stays -1. Time 0 is still
  // accepted while the last accepted time is 0.
  if (time <= accepted && !(time == 0.0 && accepted == 0.0))
    return 0;
  const double c = spec.spacing > 0 ? spec.spacing : jobMinStep(circuit);
  const bool tooClose = time < accepted + c && time != 0.0;
  std::uint8_t flag = spec.flag;
  if (tooClose) {
    if (spec.dropWhenClose)
      return 0;
    // With an accepted time of 5 and a spacing of 1, a request for 5.3 becomes a soft breakpoint
    // at 6.
    time = accepted + c;
    flag = 1;
  }
  insertRequest(*CKTlocalData<BreakPointData>(circuit), time, flag, spec.dropWhenClose != 0, c, spec.owner, id);
  return 0;
}

// Clearing the head only advances consumedCount, while a later entry is cut out of the vector. One
// call removes the entry however many requests were merged into it, and an unknown id removes
// nothing.
int CKTclearBreak(Circuit* circuit, int id) {
  BreakPointData& data = *CKTlocalData<BreakPointData>(circuit);
  BreakInfo* pending = data.pending();
  if (data.pendingCount > 0 && pending[0].id == id) {
    --pending[0].requestCount;
    ++data.consumedCount;
    --data.pendingCount;
  } else {
    for (int i = 1; i < data.pendingCount; ++i)
      if (pending[i].id == id) {
        --pending[i].requestCount;
        removePending(data, i);
        break;
      }
  }
  // A changed head can bring queue entries into range, so the next CKTgetBreak has to merge again.
  data.changed = true;
  // Both limits must be exceeded: 51 consumed entries are compacted away with 100 pending (a third
  // is 33), but not with 200 (a third is 66).
  if (data.consumedCount > kCompactAfter && data.consumedCount > data.pendingCount / 3) {
    std::move(data.entries.begin() + data.consumedCount, data.entries.end(), data.entries.begin());
    data.entries.resize(static_cast<std::size_t>(data.pendingCount));
    data.consumedCount = 0;
  }
  return 0;
}

int CKTdropBreaksUpTo(Circuit* circuit, Quad time) {
  BreakPointData& data = *CKTlocalData<BreakPointData>(circuit);
  // An entry exactly at the limit is dropped too. Widening the entry's time keeps the limit from
  // being rounded to double before the comparison.
  while (data.pendingCount > 0 && static_cast<Quad>(data.pending()[0].time) <= time)
    removePending(data, 0);
  data.changed = true;
  return 0;
}

double CKTgetBreak(Circuit* circuit, int index, int* id, std::uint8_t* flag, const char** owner, double* spacing) {
  BreakPointData& data = *CKTlocalData<BreakPointData>(circuit);
  // Merging has to come first, or breakpoints still waiting in device queues would be missed. It
  // also means that this query can change which entry an index refers to.
  mergeQueues(data);
  const double minStep = jobMinStep(circuit);
  if (index < 0 || index >= data.pendingCount) {
    *id = 0;
    if (flag)
      *flag = 0;
    if (owner)
      *owner = nullptr;
    if (spacing)
      *spacing = minStep;
    return index < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  }
  const BreakInfo& entry = data.pending()[index];
  *id = entry.id;
  if (flag)
    *flag = entry.flag;
  if (owner)
    *owner = entry.owner;
  if (spacing)
    *spacing = entry.spacing > 0 ? entry.spacing : minStep;
  return entry.time;
}

int devif_SetBreak(Circuit* circuit, double time, int* id, const BreakSpec* spec) {
  int result;
#pragma omp critical(devif_SetBreak)
  result = CKTsetBreak(circuit, time, id, spec ? *spec : BreakSpec{});
  return result;
}

int devif_ClearBreak(Circuit* circuit, int id) { return CKTclearBreak(circuit, id); }

bool devif_SetTempBreak(Circuit* circuit, double time, const char* owner) {
  if (circuit->inPseudoTransient)
    return true;
  bool answer = false;
#pragma omp critical(devif_SetTempBreak)
  {
    if (time >= circuit->time) {
      int id = -1;
      CKTsetBreak(circuit, time, &id, BreakSpec{});
      answer = true;
    } else if (time >= circuit->time - circuit->timeStep) {
      const double m = jobMinStep(circuit);
      // The point stays at least the minimum step after the start of the step: for a step from 8
      // to 10 and a minimum of 0.1, a request for 8.02 becomes 8.1.
      time = std::max(time, circuit->time - circuit->timeStep + m);
      int id = 0;
      const double first = CKTgetBreak(circuit, 0, &id, nullptr, nullptr, nullptr);
      const double second = CKTgetBreak(circuit, 1, &id, nullptr, nullptr, nullptr);
      // A missing breakpoint reads as infinity and therefore counts as clear. If either of the
      // first two lies closer than the minimum step, nextEventTime is left alone; otherwise it is
      // only ever lowered.
      const bool clearOfBreaks = !(std::abs(time - first) < m) && !(std::abs(time - second) < m);
      if (clearOfBreaks && time < circuit->nextEventTime) {
        if (CKTeventReportEnabled(circuit)) {
          char when[40];
          std::snprintf(when, sizeof when, "/%.15g", time);
          YString text(owner ? owner : "");
          text += when;
          logSimEvent(circuit, EventCutTimeStep, false, text);
        }
        circuit->nextEventTime = time;
      }
      answer = true;
    }
  }
  return answer;
}

double devif_GetBreak(Circuit* circuit, int index, int* id, std::uint8_t* flag, const char** owner) {
  return CKTgetBreak(circuit, index, id, flag, owner, nullptr);
}

int devif_AddBreakTable(Circuit* circuit, const YRef<BreakQueue>& queue) {
  BreakPointData& data = *CKTlocalData<BreakPointData>(circuit);
  queue->changed = &data.changed;
  data.queues.push_back(queue);
  // Entries the device appended before handing the queue over count too.
  data.changed = true;
  return 0;
}

namespace {
// Comparisons in expressions ask for their time points through the kernel,
// which cannot call up into this library.
void installExpressionTempBreak(void*) { installTempBreakService(&devif_SetTempBreak); }
const AutoFunc kInstallExpressionTempBreak("Init", installExpressionTempBreak, "installExpressionTempBreak");
} // namespace
