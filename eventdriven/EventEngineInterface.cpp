// The event-driven engine as the circuit's built-in co-simulator "EVT" with
// the one port type "d": the table of operations the co-simulator registry
// calls, each on the engine's data of the circuit.
#include <new>

#include "codemodels/CodeModelRecords.h"
#include "eventdriven/EventEngine.h"
#include "eventdriven/LogicFamilies.h"
#include "kernel/ExtSimRegistry.h"

namespace {

// Adapts the event engine to the co-simulator interface: each callback casts the opaque data
// pointer to the circuit's event data and forwards to the engine. createCircuitData makes the
// object that the other circuit callbacks receive, and deleteCircuitData ends its life. Callbacks
// whose engine function returns nothing report success, while the others pass its result on. Names
// and messages leave through the caller's string handler. The filled table is a static object,
// handed to the registration object by address, so it must last as long as the program uses it.
EvtCircuitData& dataOf(void* data) { return *static_cast<EvtCircuitData*>(data); }

// When memory runs out the slot holds null and the result is false; no exception leaves through
// the interface.
bool createCircuitData(void** slot, Circuit*) {
  *slot = new (std::nothrow) EvtCircuitData();
  return *slot != nullptr;
}

bool deleteCircuitData(void* data, Circuit*) {
  delete static_cast<EvtCircuitData*>(data);
  return true;
}

bool connectInstancePorts(void* data, Circuit* circuit, DEVinstance* instance, const char* nodeName,
                          std::int32_t connectionIndex, std::int32_t portIndex, const char* portType, bool flag,
                          StringHandler* messages) {
  std::string error;
  // The cast is unchecked, so the instance has to be a code-model instance. The error text is
  // passed on only when the connection fails.
  if (evtConnectPort(dataOf(data), circuit, static_cast<MIFinstance*>(instance), nodeName, connectionIndex, portIndex,
                     portType, flag, &error))
    return true;
  messages->addString(error.c_str());
  return false;
}

bool acceptTimePoint(void* data, Circuit* circuit, double time) {
  evtAcceptTimePoint(dataOf(data), circuit, time);
  return true;
}

bool beginJob(void* data, Circuit* circuit) { return evtBeginJob(dataOf(data), circuit); }

bool beginSweepPoint(void* data, Circuit*, bool atStartPoint, std::int32_t jobType) {
  evtBeginSweepPoint(dataOf(data), atStartPoint, jobType);
  return true;
}

bool beginTimePoint(void* data, Circuit*, double time) {
  // Starting a time point begins with a roll-back, so nothing that an abandoned attempt computed
  // beyond `time` carries over into the new one.
  evtRollBack(dataOf(data), time);
  return true;
}

bool opIterate(void* data, Circuit* circuit, bool* done, double time) {
  return evtOpIterate(dataOf(data), circuit, done, time);
}

bool opStart(void* data, Circuit* circuit) { return evtOpStart(dataOf(data), circuit); }

bool opReport(void* data, Circuit*, StringHandler* handler) {
  // A node is named once for each of its outputs still changing, so two such drivers give its name
  // twice.
  for (const std::string& name : evtUnsettledNodes(dataOf(data)))
    handler->addString(name.c_str());
  return true;
}

// An analogue node matters only where a digital port uses its name; a
// digital port that comes after the analogue node finds it in the circuit.
bool noteNode(void* data, Circuit*, const char* nodeName) {
  SignalTable& signals = dataOf(data).signals;
  if (!signals.empty() && signals.knows(nodeName))
    signals.connect(dataOf(data), nodeName, SIGNAL_ANALOG, std::string());
  return true;
}

bool getBridgeRequests(void* data, Circuit* circuit, ExtSimBridgeRequest* const** requests, std::int32_t* count) {
  SignalTable& signals = dataOf(data).signals;
  // Collecting comes first because the pointers read below are its result. They are handed out
  // even when it fails, and an empty list gives null with a count of 0.
  const bool ok = signals.collectBridges(circuit);
  *requests = signals.bridgePointers().empty() ? nullptr : signals.bridgePointers().data();
  *count = static_cast<std::int32_t>(signals.bridgePointers().size());
  return ok;
}

bool listOutputs(void* data, Circuit*, StringHandler* handler) {
  // Missing data counts as a circuit without event nodes: nothing is listed and the call succeeds.
  // writeEventData instead reports failure in that case.
  if (data)
    evtListOutputs(dataOf(data), handler);
  return true;
}

bool writeEventData(void* data, Circuit*, NewEvtDataHandler* handler, bool full) {
  if (!data || !handler)
    return false;
  evtWriteEventData(dataOf(data), handler, full);
  return true;
}

bool nextEventTime(void* data, Circuit*, double* time) {
  *time = evtNextEventTime(dataOf(data));
  return true;
}

bool advanceTo(void* data, Circuit* circuit, double time) { return evtAdvanceTo(dataOf(data), circuit, time); }

bool getStatistic(void* data, Circuit*, const char* name, double* value) {
  const EvtCircuitData& d = dataOf(data);
  *value = 0.0;
  const std::string_view n(name ? name : "");
  // The two limits read 0 until evtBeginJob has run on a circuit with event instances.
  const std::pair<const char*, double> statistics[] = {
      {"numNodes", static_cast<double>(d.nodes.size())},     {"numInsts", static_cast<double>(d.instances.size())},
      {"numPorts", static_cast<double>(d.ports.size())},     {"numOutputs", static_cast<double>(d.outputs.size())},
      {"maxEventPasses", static_cast<double>(d.maxEventPasses)},
      {"maxOpAlternations", static_cast<double>(d.maxOpAlternations)}};
  for (const auto& [key, v] : statistics)
    if (sp_EqualNoCase(n, key)) {
      *value = v;
      return true;
    }
  // An unknown or null name leaves the value at the 0 set above, so the result tells it from a
  // count that really is 0.
  return false;
}

bool listNames(StringHandler* handler) {
  handler->addString("ReadLogicCompatibility");
  return true;
}

bool runCommand(const char* commandLine, StringHandler* handler) {
  std::string text;
  const bool ok = runLogicCompatibilityCommand(commandLine, &text);
  // The text is passed on whether or not the command succeeded, so it can carry the reason for a
  // failure.
  handler->addString(text.c_str());
  return ok;
}

// The table stores this pointer without copying the array, so the array has to be static.
const char* const kPortTypes[] = {"d"};

ExtSimInterface makeInterface() {
  // Value initialisation leaves every operation not assigned below null.
  ExtSimInterface t{};
  t.name = "EVT";
  t.portTypeCount = 1;
  t.portTypeNames = kPortTypes;
  t.createCircuitData = createCircuitData;
  t.deleteCircuitData = deleteCircuitData;
  t.connectInstancePorts = connectInstancePorts;
  t.acceptTimePoint = acceptTimePoint;
  t.beginJob = beginJob;
  t.beginSweepPoint = beginSweepPoint;
  t.beginTimePoint = beginTimePoint;
  t.opIterate = opIterate;
  t.opStart = opStart;
  t.opReport = opReport;
  t.noteNode = noteNode;
  t.getBridgeRequests = getBridgeRequests;
  t.listOutputs = listOutputs;
  t.writeEventData = writeEventData;
  t.nextEventTime = nextEventTime;
  t.listNames = listNames;
  t.runCommand = runCommand;
  t.advanceTo = advanceTo;
  t.getStatistic = getStatistic;
  return t;
}

// Objects in one source file are initialised in the order of their definition, so the table is
// filled before the registration below is constructed.
ExtSimInterface evtInterface = makeInterface();

void evtGetInterface(ExtSimInterface** out) { *out = &evtInterface; }

ExtSimBuiltinRegistration evtRegistration("XSpice", evtGetInterface);

} // namespace
