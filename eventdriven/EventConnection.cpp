// Enrolment of event ports while the netlist is entered: instances, nodes
// (one per name, names compared without case), ports and outputs; and the
// tables and limits built when a job begins.
#include <algorithm>
#include <cctype>

#include "codemodels/CodeModelRecords.h"
#include "eventdriven/EventEngine.h"
#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "platform/support/YString.h"

namespace {

// Enrols event ports in the circuit's tables of nodes, ports, outputs and instances, and prepares
// the arrays a job works on. A connection first passes through the signal table, which returns the
// node name to join; the node is then found or created under its lower-case name, and its index is
// written back into the port. These indexes are positions in the vectors, so entries are appended
// and never removed, and splitting a node keeps its index. evtBeginJob sizes the queues and lists
// from the finished tables, so every connection and split has to come before it.
std::string lowerCase(const char* text) {
  std::string s(text ? text : "");
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

} // namespace

std::int32_t evtFindNode(const EvtCircuitData& data, const char* name) {
  const auto found = data.nodeByName.find(lowerCase(name));
  return found == data.nodeByName.end() ? -1 : found->second;
}

namespace {

// The logic family of a port: the first given of the model's "in_family"
// (inputs) or "out_family" (outputs) and "family", else the default of the
// model's table, else "UNIV".
std::string portFamily(Circuit* circuit, const MIFinstance& instance, bool input) {
  const BaseSPICEdev* device = circuit->deviceDatabase->device(instance.model->type);
  const MIFmodel& model = *static_cast<const MIFmodel*>(instance.model);
  // The names form the outer loop, so the parameter for the port's direction is tried before
  // "family" wherever the two stand in the model's table.
  for (const char* name : {input ? "in_family" : "out_family", "family"})
    for (int i = 0; i < device->numParam && static_cast<std::size_t>(i) < model.param.size(); ++i) {
      if (!sp_EqualNoCase(device->param[i].name, name) || device->param[i].valueType != MIF_STRING)
        continue;
      const MIFparamData& p = *model.param[static_cast<std::size_t>(i)];
      // A null parameter falls back to its own table default before the next name is looked at. An
      // empty or null string lets the search go on.
      const char* value = !p.isNull && !p.element.empty() ? p.element[0].stringValue : device->param[i].defaultString;
      if (value && *value)
        return value;
    }
  return "UNIV";
}

// Joins a port to the node of that name, creating the node. The digital
// type is the only node type, so a node's ports cannot disagree on it.
void addPortToNode(EvtCircuitData& data, std::int32_t instanceIndex, const MIFconnection& connection, MIFport& port,
                   const char* nodeName, bool connectFlag) {
  std::int32_t nodeIndex = evtFindNode(data, nodeName);
  if (nodeIndex < 0) {
    // The index is the position the node is about to take, so it must be read before the
    // push_back.
    nodeIndex = static_cast<std::int32_t>(data.nodes.size());
    EvtNode node;
    node.name = nodeName ? nodeName : "";
    node.index = nodeIndex;
    node.connectFlag = connectFlag;
    data.nodes.push_back(std::move(node));
    data.nodeByName.emplace(lowerCase(nodeName), nodeIndex);
  } else {
    // The flag stays set only while every port that joins carries it: true followed by false gives
    // false, and a later true does not restore it.
    data.nodes[static_cast<std::size_t>(nodeIndex)].connectFlag &= connectFlag;
  }
  // The reference is taken only here because the push_back above may move the nodes in memory.
  EvtNode& node = data.nodes[static_cast<std::size_t>(nodeIndex)];
  if (connection.isInput && !node.invertedCopy)
    node.invertedCopy = port.invert;
  ++node.numPorts;
  if (connection.isOutput)
    ++node.numOutputs;
  // An instance with several inputs on this node is listed once, so a change of the node calls it
  // once.
  if (connection.isInput && std::find(node.readers.begin(), node.readers.end(), instanceIndex) == node.readers.end())
    node.readers.push_back(instanceIndex);
  port.eventNode = nodeIndex;
  // The slot is the output's zero-based place among the node's drivers: the third output to join
  // gets slot 2. An input gets 0, which has no meaning for it.
  port.outputSlot = connection.isOutput ? node.numOutputs - 1 : 0;
}

} // namespace

bool evtConnectPort(EvtCircuitData& data, Circuit* circuit, MIFinstance* instance, const char* nodeName,
                    int connectionIndex, int portIndex, const char* typeName, bool connectFlag, std::string* error) {
  // The digital type is the one node type.
  if (!sp_EqualNoCase(typeName ? typeName : "", "d")) {
    *error = "Unrecognized connection type";
    return false;
  }
  MIFconnection& connection = *instance->conn[static_cast<std::size_t>(connectionIndex)];
  MIFport& port = *connection.port[static_cast<std::size_t>(portIndex)];
  CKTnode* analogue = nullptr;
  // An analogue node that entered the circuit before the first digital port of its name is entered
  // in the signal table now. Once the table knows the name this is skipped.
  if (!data.signals.knows(nodeName) && CKTfindNodeByName(circuit, &analogue, nodeName) == OK && analogue)
    data.signals.connect(data, nodeName, SIGNAL_ANALOG, std::string());
  // A connection that is both input and output is entered as a digital input, with its input
  // family.
  const std::string joined =
      data.signals.connect(data, nodeName, connection.isInput ? SIGNAL_DIGITAL_IN : SIGNAL_DIGITAL_OUT,
                           portFamily(circuit, *instance, connection.isInput), instance->name);
  instance->eventData = &data;
  // A negative index marks an instance not enrolled yet. Its further ports reuse the index, so the
  // instance stands in the list once.
  if (instance->eventIndex < 0) {
    instance->eventIndex = static_cast<std::int32_t>(data.instances.size());
    data.instances.push_back(instance);
  }
  const std::int32_t instanceIndex = instance->eventIndex;
  // This sets the port's eventNode and outputSlot, which the entries below copy, so it has to come
  // first.
  addPortToNode(data, instanceIndex, connection, port, joined.c_str(), connectFlag);
  data.ports.push_back(EvtPort{instanceIndex, port.eventNode, &port});
  if (connection.isOutput) {
    // The same index later selects the output's queue and its spare value, both sized from
    // data.outputs.
    port.outputIndex = static_cast<std::int32_t>(data.outputs.size());
    data.outputs.push_back(EvtOutput{port.eventNode, port.outputSlot, instanceIndex, &port});
  }
  return true;
}

bool evtSplitNode(EvtCircuitData& data, const char* name, const char* driverSide, const char* readerSide,
                  int* readers, int* drivers) {
  *readers = *drivers = 0;
  const std::int32_t index = evtFindNode(data, name);
  if (index < 0)
    return false;
  EvtNode& node = data.nodes[static_cast<std::size_t>(index)];
  *readers = static_cast<int>(node.readers.size());
  *drivers = node.numOutputs;
  // With only drivers or only readers there is nothing to separate, and the node is merely
  // renamed.
  if (*readers > 0 && *drivers > 0) {
    const std::vector<std::int32_t> moved = std::move(node.readers);
    const bool connectFlag = node.connectFlag;
    node.readers.clear();
    // The outputs stay behind. The moved inputs are counted again by addPortToNode on the reader
    // side.
    node.numPorts = node.numOutputs;
    node.invertedCopy = false;
    for (std::int32_t reader : moved)
      for (EvtPort& p : data.ports) {
        // The reader may have ports on other nodes too; only those on the split node move.
        if (p.instanceIndex != reader || p.nodeIndex != index)
          continue;
        // The port entry does not hold its connection, so the connection is found by comparing
        // port addresses.
        const MIFinstance& instance = *data.instances[static_cast<std::size_t>(reader)];
        for (MIFconnection* c : instance.conn)
          for (const auto& port : c->port)
            if (port.get() == p.port && c->isInput && !c->isOutput) {
              // This can add a node and so invalidate the reference `node`; the flag and the
              // reader list were taken out of it beforehand.
              addPortToNode(data, reader, *c, *p.port, readerSide, connectFlag);
              p.nodeIndex = p.port->eventNode;
            }
      }
  }
  // The reader side may have been created above: the node is found again.
  EvtNode& renamed = data.nodes[static_cast<std::size_t>(index)];
  // The old key must go while the old name is still stored. The index does not change, so port and
  // output entries of the drivers stay valid.
  data.nodeByName.erase(lowerCase(renamed.name.c_str()));
  renamed.name = *drivers > 0 ? driverSide : readerSide;
  data.nodeByName[lowerCase(renamed.name.c_str())] = index;
  return true;
}

bool evtBeginJob(EvtCircuitData& data, Circuit* circuit) {
  const char* wireFile = circuit->optionBlock->wireTable;
  // The table is read even for a circuit without event instances, and a file that cannot be read
  // stops the job.
  if (wireFile && *wireFile) {
    std::string reason;
    if (!data.wireTable.read(wireFile, &reason)) {
      CKTwriteError(circuit, "Reading wire table file '%s':\n%s", wireFile, reason.c_str());
      return false;
    }
  }
  if (!data.hasInstances())
    return true;
  // Every instance with analogue ports is evaluated at accepted time points
  // and operating-point alternations.
  data.hybrids.clear();
  data.numHybridOutputs = 0;
  for (std::size_t i = 0; i < data.instances.size(); ++i) {
    MIFinstance& instance = *data.instances[i];
    if (!instance.hasAnalog)
      continue;
    data.hybrids.push_back(static_cast<std::int32_t>(i));
    for (MIFconnection* c : instance.conn)
      if (!c->isNull && c->isOutput)
        for (const auto& p : c->port)
          if (p && !p->isNull)
            ++data.numHybridOutputs;
  }
  const std::size_t instances = data.instances.size(), nodes = data.nodes.size(), outputs = data.outputs.size();
  // Assigning new empty queues also drops events left from an earlier job.
  data.instanceQueue.assign(instances, {});
  data.instancesModified.resize(instances);
  data.instancesPending.resize(instances);
  data.toCall.resize(instances);
  data.callData.assign(instances, nullptr);
  data.statesModified.resize(instances);
  data.changedNodes.resize(nodes);
  data.nodesModified.resize(nodes);
  data.outputQueue.assign(outputs, {});
  data.outputsModified.resize(outputs);
  data.outputsPending.resize(outputs);
  data.outputsChanged.resize(outputs);
  data.spareOutputs.assign(outputs, DigitalValue{});
  const OptionBlock& options = *circuit->optionBlock;
  // Without a positive option the limit follows the circuit: 4 outputs allow 5 passes, and below,
  // 3 hybrid outputs allow 4 alternations.
  data.maxEventPasses = options.maxevtiter > 0 ? options.maxevtiter : static_cast<std::int32_t>(outputs) + 1;
  data.maxOpAlternations = options.maxopalter > 0 ? options.maxopalter : data.numHybridOutputs + 1;
  data.historiesBuilt = false;
  return true;
}
