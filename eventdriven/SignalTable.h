// The signal table: for every node name of a circuit, the kinds of
// connection that meet there (analogue, digital inputs, digital outputs)
// and their logic families. Where analogue and digital meet, the digital
// inputs move to the node "name#_in" and the outputs to "name#_out", and
// the table lists one implicit bridge per direction.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/ExtSimInterface.h"

class Circuit;
struct EvtCircuitData;

enum SignalKind : int { SIGNAL_ANALOG = 0, SIGNAL_DIGITAL_IN = 1, SIGNAL_DIGITAL_OUT = 2 };

struct SignalConnection {
  int status = 0; // CompatStatus, only rises
  std::string nodeName;
  int kind = SIGNAL_ANALOG;
  std::string inFamily;
  std::string outFamily;
};

struct SignalEntry {
  std::string name;
  std::vector<SignalConnection> connections; // oldest first
  // The first instances with a digital input and output on the node, which
  // the bridges' messages name.
  std::string firstReader;
  std::string firstDriver;
};

class SignalTable {
public:
  // Records a connection and answers the node it joins. A first analogue
  // connection on a digital node splits the engine's event node.
  // `instanceName` is the instance of a digital port.
  std::string connect(EvtCircuitData& data, const char* nodeName, int kind, const std::string& family,
                      const char* instanceName = nullptr);
  // Only names that digital ports use are kept: a purely analogue circuit
  // costs nothing.
  bool empty() const { return entries_.empty(); }
  bool knows(const char* nodeName) const;
  // Reports the families' compatibility and lists the bridges of the mixed
  // nodes; false when an error was reported.
  bool collectBridges(Circuit* circuit);
  const std::vector<ExtSimBridgeRequest>& bridges() const { return bridges_; }
  const std::vector<ExtSimBridgeRequest*>& bridgePointers() const { return bridgePointers_; }

private:
  SignalConnection* findConnection(SignalEntry& entry, const SignalConnection& candidate);
  std::string addConnection(EvtCircuitData& data, SignalEntry& entry, SignalConnection candidate);

  std::vector<SignalEntry> entries_;
  std::unordered_map<std::string, std::size_t> byName_; // lower-case names
  std::vector<ExtSimBridgeRequest> bridges_;
  std::vector<ExtSimBridgeRequest*> bridgePointers_;
};

// False for a name that may not carry an implicit bridge: empty, starting
// with one of "[]%~", or ending with a ']' that closes no '['.
bool isBridgeableNodeName(const std::string& name);
