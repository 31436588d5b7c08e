// The event-driven engine's data of one circuit: its digital nodes, ports,
// outputs and instances as the netlist connected them, the queues of
// instance calls and output changes, the histories of node values and
// instance states, and the limits and time of the event side.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "eventdriven/DigitalValue.h"
#include "eventdriven/SignalTable.h"
#include "eventdriven/WireTable.h"

class Circuit;
struct MIFinstance;
struct MIFport;

// Indexes listed at most once, with a flag per index.
struct IndexList {
  std::vector<std::int32_t> items;
  std::vector<char> flag;

  void resize(std::size_t n) { flag.assign(n, 0); items.clear(); }
  void add(std::int32_t i) {
    if (!flag[static_cast<std::size_t>(i)]) {
      flag[static_cast<std::size_t>(i)] = 1;
      items.push_back(i);
    }
  }
  void clear() {
    for (std::int32_t i : items)
      flag[static_cast<std::size_t>(i)] = 0;
    items.clear();
  }
  bool empty() const { return items.empty(); }
};

struct EvtNode {
  std::string name;
  std::int32_t index = 0;
  std::int32_t numPorts = 0;
  std::int32_t numOutputs = 0;
  std::vector<std::int32_t> readers; // instance indexes, each once
  bool invertedCopy = false;         // some input reads the node inverted
  bool connectFlag = false;
};

struct EvtPort {
  std::int32_t instanceIndex = 0;
  std::int32_t nodeIndex = 0;
  MIFport* port = nullptr;
};

struct EvtOutput {
  std::int32_t nodeIndex = 0;
  std::int32_t outputSlot = 0;
  std::int32_t instanceIndex = 0;
  MIFport* port = nullptr;
};

// A node's value at a time: the drivers' values when it has several, the
// resolved value and, when some input reads it inverted, the inverse.
struct EvtNodeValue {
  double time = 0.0;
  std::vector<DigitalValue> drivers;
  DigitalValue value;
  DigitalValue inverted;
};

struct EvtNodeLoad {
  double totalLoad = 0.0;
  double totalSourceCurrent = 0.0;
  double totalSinkCurrent = 0.0;
  std::int64_t fanout = 0;
};

struct EvtOutputEvent {
  double time = 0.0;
  double postedTime = 0.0;
  double removedTime = 0.0; // posting time of the event that removed it
  DigitalValue value;
  bool removed = false;
  bool inertial = false; // its delay came from the load
};

struct EvtInstanceEvent {
  double time = 0.0;
  double postedTime = 0.0;
  void* data = nullptr;
};

// Time-ordered events of one output or instance; those before `current` are
// processed. Processed events are dropped at each accepted time point.
template <class Event> struct EvtEventList {
  std::vector<Event> events;
  std::size_t current = 0;
};

struct EvtStateTag {
  std::int32_t tag = 0;
  std::int32_t bytes = 0;
  std::int32_t offset = 0;
};

struct EvtStateRecord {
  double time = 0.0;
  std::vector<unsigned char> block;
};

// The event state of one instance: its tags and its records, oldest first.
struct EvtInstanceState {
  std::vector<EvtStateTag> tags;
  std::int32_t stateSize = 0;
  std::vector<EvtStateRecord> records;
  std::vector<std::vector<unsigned char>> spareBlocks; // released blocks, reused
};

struct EvtNodeHistory {
  std::vector<EvtNodeValue> records; // oldest first; the last is the newest
  std::size_t lastAccepted = 0;      // records before this one are accepted
};

struct EvtCircuitData {
  // What the netlist connected.
  std::vector<MIFinstance*> instances;
  std::vector<EvtNode> nodes;
  std::unordered_map<std::string, std::int32_t> nodeByName; // lower-case names
  std::vector<EvtPort> ports;
  std::vector<EvtOutput> outputs;
  std::vector<std::int32_t> hybrids; // instances with analogue ports too
  std::int32_t numHybridOutputs = 0;

  // Queues.
  std::vector<EvtEventList<EvtOutputEvent>> outputQueue;
  IndexList outputsModified, outputsPending, outputsChanged;
  double outputNextTime = 0.0;
  std::vector<EvtEventList<EvtInstanceEvent>> instanceQueue;
  IndexList instancesModified, instancesPending, toCall;
  std::vector<void*> callData;
  double instanceNextTime = 0.0;
  double lastAcceptedTime = 0.0;

  // Node values and histories.
  std::vector<EvtNodeValue> values;    // what inputs read
  std::vector<EvtNodeValue> newValues; // formed in the current pass
  std::vector<EvtNodeLoad> loads;
  std::vector<EvtNodeHistory> nodeHistory;
  IndexList nodesModified, changedNodes;
  // The value each output's model writes in a transient call.
  std::vector<DigitalValue> spareOutputs;

  std::vector<EvtInstanceState> states;
  IndexList statesModified;

  SignalTable signals;
  WireTable wireTable; // empty until a wire-table file was read

  std::int32_t maxEventPasses = 0;
  std::int32_t maxOpAlternations = 0;
  double currentTime = 0.0;
  double digMinTime = 0.0;
  bool historiesBuilt = false;
  // The nodes' values were written whole once in the transient: later
  // writes hand on only what changed.
  bool eventDataStarted = false;

  bool hasInstances() const { return !instances.empty(); }
};

// Finds a node by name, case-insensitively; -1 when there is none.
std::int32_t evtFindNode(const EvtCircuitData& data, const char* name);
