// The table through which an external co-simulator (the event-driven engine
// or a library in the "devices" folder) runs beside the analogue solution, and
// the interface through which it hands texts back.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/support/YString.h"

class Circuit;
struct DEVinstance;

// Receives a co-simulator's result values: each a value `y` at the time `x`
// of the output `key` that the co-simulator listed.
class NewEvtDataHandler {
public:
  virtual ~NewEvtDataHandler() = default;
  virtual void write(double x, double y, unsigned key) = 0;
};
// A bridge device that a co-simulator needs between an analogue and a
// digital node: the netlist reader adds it as a device line of the model.
// `instanceName` names the first instance whose digital port on the node
// asked for the bridge, so that what goes wrong with the bridge can be told
// on that instance's line.
struct ExtSimBridgeRequest {
  YString modelName;
  YString firstNode;
  YString secondNode;
  YString instanceName;
};

class StringHandler {
public:
  virtual ~StringHandler() = default;
  virtual void addString(const char* text) = 0;
  virtual void addOutput(const char* name, std::int32_t index, std::int32_t type) = 0;
};

struct ExtSimOutput {
  YString name;
  std::int32_t index;
  std::int32_t type;
};

// Keeps the newest entry first.
class SimulatorStringHandler : public StringHandler {
public:
  void addString(const char* text) override { strings.emplace_front(text); }
  void addOutput(const char* name, std::int32_t index, std::int32_t type) override {
    outputs.push_front(ExtSimOutput{YString(name), index, type});
  }
  // The newest string, or an empty text.
  YString firstString() const { return strings.empty() ? YString() : strings.front(); }

  std::deque<YString> strings;
  std::deque<ExtSimOutput> outputs;
};

struct ExtSimInterface {
  const char* name;
  std::int32_t portTypeCount;
  const char* const* portTypeNames;
  bool (*createCircuitData)(void** data, Circuit*);
  bool (*deleteCircuitData)(void* data, Circuit*);
  bool (*connectInstancePorts)(void* data, Circuit*, DEVinstance* instance, const char* nodeName,
                               std::int32_t connectionIndex, std::int32_t portIndex, const char* portType, bool flag,
                               StringHandler* messages);
  bool (*acceptTimePoint)(void* data, Circuit*, double time);
  bool (*beginJob)(void* data, Circuit*);
  bool (*beginSweepPoint)(void* data, Circuit*, bool atStartPoint, std::int32_t jobType);
  bool (*beginTimePoint)(void* data, Circuit*, double time);
  void* reserved; // never called
  bool (*opIterate)(void* data, Circuit*, bool* done, double value);
  bool (*opStart)(void* data, Circuit*);
  bool (*opReport)(void* data, Circuit*, StringHandler*);
  bool (*noteNode)(void* data, Circuit*, const char* nodeName);
  // Hands out `count` request pointers.
  bool (*getBridgeRequests)(void* data, Circuit*, ExtSimBridgeRequest* const** requests, std::int32_t* count);
  bool (*listOutputs)(void* data, Circuit*, StringHandler*);
  bool (*writeEventData)(void* data, Circuit*, NewEvtDataHandler* handler, bool flag);
  bool (*nextEventTime)(void* data, Circuit*, double* time);
  bool (*advanceTo)(void* data, Circuit*, double time);
  bool (*getStatistic)(void* data, Circuit*, const char* name, double* value);
  bool (*listNames)(StringHandler*);
  bool (*runCommand)(const char* commandLine, StringHandler*);
};

// The form of a co-simulator's entry ("extsim_Initialise" in a library, or a
// built-in init function): stores the address of its table.
using ExtSimInitFunction = void (*)(ExtSimInterface** out);
