// The per-circuit operations over every registered co-simulator, visited from
// the highest registry index down, with their rules for combining answers.
#include <limits>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/SimulatorInstances.h"
#include "kernel/device/DEVinstance.h"

namespace {

// Runs circuit-level steps over the registered co-simulators, pairing the table at registry index
// i with the circuit's data slot i. Steps meant for all of them go through allAgree or a loop of
// the same shape; the others settle on one co-simulator, such as the one with the port type or the
// earliest event. CKTextSimCreateData must come first, as it fills the slots that later calls pass
// on.
SimulatorInstances* instancesOf(Circuit* circuit) { return CKTlocalData<SimulatorInstances>(circuit); }

// Calls `call` (table, data slot) for every co-simulator that has the
// operation; the logical and of the answers, true with none.
template <class Op, class Call>
bool allAgree(Circuit* circuit, Op ExtSimInterface::*op, Call call) {
  SimulatorInstances* instances = instancesOf(circuit);
  bool ok = true;
  for (int i = extSimCount(); i-- > 0;) {
    ExtSimInterface* table = extSimAt(i);
    // The call stands before "&& ok", so one failure does not keep the remaining co-simulators
    // from being called.
    if (table->*op)
      ok = call(table, instances->data[i]) && ok;
  }
  return ok;
}

} // namespace

bool CKTextSimCreateData(Circuit* circuit) {
  SimulatorInstances* instances = instancesOf(circuit);
  bool ok = true;
  for (int i = extSimCount(); i-- > 0;)
    if (ExtSimInterface* table = extSimAt(i); table->createCircuitData)
      ok = table->createCircuitData(&instances->data[i], circuit) && ok;
  return ok;
}

bool CKTextSimDeleteData(Circuit* circuit) {
  SimulatorInstances* instances = instancesOf(circuit);
  bool ok = true;
  for (int i = extSimCount(); i-- > 0;) {
    if (ExtSimInterface* table = extSimAt(i); table->deleteCircuitData)
      ok = table->deleteCircuitData(instances->data[i], circuit) && ok;
    // The slot is emptied even when the co-simulator has no delete function or reports a failure,
    // so no later call gets the old pointer.
    instances->data[i] = nullptr;
  }
  return ok;
}

// The first table from the top that lists the port type takes the connection alone. Its answer is
// final: after a refusal no lower index is tried.
bool CKTextSimConnectPorts(Circuit* circuit, DEVinstance* instance, const char* nodeName, int connectionIndex, int portIndex,
                           const char* portType, bool flag) {
  const char* instanceName = instance && instance->name ? instance->name : "";
  for (int i = extSimCount(); i-- > 0;) {
    ExtSimInterface* table = extSimAt(i);
    for (int p = table->portTypeCount; p-- > 0;) {
      if (!sp_EqualNoCase(table->portTypeNames[p], portType ? portType : ""))
        continue;
      SimulatorStringHandler messages;
      // A table that lists the type but has no connect function counts as a failure, with an empty
      // message text.
      const bool ok = table->connectInstancePorts &&
                      table->connectInstancePorts(instancesOf(circuit)->data[i], circuit, instance, nodeName,
                                                  connectionIndex, portIndex, portType, flag, &messages);
      if (!ok)
        CKTwriteError(circuit, "Instance '%s': %s", instanceName, messages.firstString());
      return ok;
    }
  }
  CKTwriteError(circuit, "Instance '%s': No simulator available to handle ports of type '%s'", instanceName,
                portType ? portType : "");
  return false;
}

bool CKTextSimAcceptTimePoint(Circuit* circuit, double time) {
  return allAgree(circuit, &ExtSimInterface::acceptTimePoint,
                  [&](ExtSimInterface* t, void* data) { return t->acceptTimePoint(data, circuit, time); });
}

bool CKTextSimBeginJob(Circuit* circuit) {
  return allAgree(circuit, &ExtSimInterface::beginJob,
                  [&](ExtSimInterface* t, void* data) { return t->beginJob(data, circuit); });
}

bool CKTextSimBeginSweepPoint(Circuit* circuit, bool atStartPoint, int jobType) {
  return allAgree(circuit, &ExtSimInterface::beginSweepPoint, [&](ExtSimInterface* t, void* data) {
    return t->beginSweepPoint(data, circuit, atStartPoint, jobType);
  });
}

bool CKTextSimBeginTimePoint(Circuit* circuit, double time) {
  return allAgree(circuit, &ExtSimInterface::beginTimePoint,
                  [&](ExtSimInterface* t, void* data) { return t->beginTimePoint(data, circuit, time); });
}

bool CKTextSimOpIterate(Circuit* circuit, bool* done, double value) {
  *done = true;
  // The iteration is done only when each co-simulator asked says so: true, false, true give false.
  // The local flag starts true, so one that leaves it alone does not hold the iteration back. A
  // failing call changes the result but not `done`.
  return allAgree(circuit, &ExtSimInterface::opIterate, [&](ExtSimInterface* t, void* data) {
    bool own = true;
    if (!t->opIterate(data, circuit, &own, value))
      return false;
    *done = *done && own;
    return true;
  });
}

bool CKTextSimOpStart(Circuit* circuit) {
  return allAgree(circuit, &ExtSimInterface::opStart,
                  [&](ExtSimInterface* t, void* data) { return t->opStart(data, circuit); });
}

bool CKTextSimOpReport(Circuit* circuit, std::vector<YString>* out) {
  SimulatorStringHandler handler;
  const bool ok = allAgree(circuit, &ExtSimInterface::opReport,
                           [&](ExtSimInterface* t, void* data) { return t->opReport(data, circuit, &handler); });
  // The handler puts new entries in front, so the order is reversed: A and B from index 1, then C
  // from index 0, come out as C, B, A.
  out->assign(handler.strings.begin(), handler.strings.end());
  return ok;
}

bool CKTextSimNoteNode(Circuit* circuit, const char* nodeName) {
  return allAgree(circuit, &ExtSimInterface::noteNode,
                  [&](ExtSimInterface* t, void* data) { return t->noteNode(data, circuit, nodeName); });
}

bool CKTextSimGetBridgeRequests(Circuit* circuit, ExtSimBridgeRequest* const** requests, int* count) {
  // Every co-simulator's requests are kept, not only the last one's.
  std::vector<ExtSimBridgeRequest*>& all = instancesOf(circuit)->bridgeRequests;
  // The array lives in the circuit's data, not in a local, because the caller uses a pointer into
  // it after the return.
  all.clear();
  const bool ok = allAgree(circuit, &ExtSimInterface::getBridgeRequests, [&](ExtSimInterface* t, void* data) {
    ExtSimBridgeRequest* const* own = nullptr;
    std::int32_t ownCount = 0;
    const bool answer = t->getBridgeRequests(data, circuit, &own, &ownCount);
    // Requests are taken even when the answer is false. Only the pointers are copied, so the
    // request objects must outlive the caller's use of the array.
    if (own)
      all.insert(all.end(), own, own + ownCount);
    return answer;
  });
  *requests = all.data();
  *count = static_cast<int>(all.size());
  return ok;
}

bool CKTextSimListOutputs(Circuit* circuit, std::vector<ExtSimOutput>* out) {
  SimulatorStringHandler handler;
  const bool ok = allAgree(circuit, &ExtSimInterface::listOutputs,
                           [&](ExtSimInterface* t, void* data) { return t->listOutputs(data, circuit, &handler); });
  out->assign(handler.outputs.begin(), handler.outputs.end());
  return ok;
}

// Offers the write from the highest index down until one co-simulator answers true. The result is
// the last answer given, or true when none has the operation.
bool CKTextSimWriteEventData(Circuit* circuit, NewEvtDataHandler* handler, bool flag) {
  SimulatorInstances* instances = instancesOf(circuit);
  bool answer = true;
  for (int i = extSimCount(); i-- > 0;) {
    ExtSimInterface* table = extSimAt(i);
    if (!table->writeEventData)
      continue;
    answer = table->writeEventData(instances->data[i], circuit, handler, flag);
    if (answer)
      break;
  }
  return answer;
}

bool CKTextSimNextEventTime(Circuit* circuit, double* time, int* index) {
  SimulatorInstances* instances = instancesOf(circuit);
  double best = std::numeric_limits<double>::max();
  int chosen = -1;
  for (int i = extSimCount(); i-- > 0;) {
    ExtSimInterface* table = extSimAt(i);
    double own = 0.0;
    // The strict comparison lets the higher index win a tie: times 5, 3 and 3 at indexes 2, 1 and
    // 0 choose index 1. The test for -1 accepts the first time found, whatever its size.
    if (table->nextEventTime && table->nextEventTime(instances->data[i], circuit, &own) &&
        (chosen == -1 || own < best)) {
      best = own;
      chosen = i;
    }
  }
  *time = best;
  *index = chosen;
  return chosen != -1;
}

// Takes the index that CKTextSimNextEventTime chose; its -1 for no event finds no table here and
// gives false.
bool CKTextSimAdvanceTo(Circuit* circuit, double time, int index) {
  ExtSimInterface* table = extSimAt(index);
  if (!table || !table->advanceTo)
    return false;
  return table->advanceTo(instancesOf(circuit)->data[index], circuit, time);
}

bool CKTextSimGetStatistic(Circuit* circuit, const char* name, double* value) {
  SimulatorInstances* instances = instancesOf(circuit);
  for (int i = extSimCount(); i-- > 0;) {
    ExtSimInterface* table = extSimAt(i);
    // A local receives the number, so a co-simulator that declines does not disturb the caller's
    // value.
    double own = 0.0;
    if (table->getStatistic && table->getStatistic(instances->data[i], circuit, name, &own)) {
      *value = own;
      return true;
    }
  }
  return false;
}
