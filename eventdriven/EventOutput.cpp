// What the engine hands the result writer: one output per digital node, and
// the nodes' values as they change, written as plot values (0, 1, or 0.5
// for an unknown state).
#include "eventdriven/EventEngine.h"

void evtListOutputs(const EvtCircuitData& data, StringHandler* handler) {
  for (std::size_t n = data.nodes.size(); n-- > 0;) {
    const EvtNode& node = data.nodes[n];
    handler->addOutput(node.name.c_str(), static_cast<std::int32_t>(n), node.connectFlag ? 1 : 0);
  }
}

void evtWriteEventData(EvtCircuitData& data, NewEvtDataHandler* handler, bool full) {
  // Before the histories exist (no sweep point began) there is nothing to write.
  const std::size_t nodes = data.nodes.size();
  if (data.values.size() != nodes || data.nodeHistory.size() != nodes)
    return;
  if (!full && data.eventDataStarted) {
    // The records from the last accepted one on: those of this step, after
    // the value already written.
    for (const std::int32_t n : data.nodesModified.items) {
      const EvtNodeHistory& history = data.nodeHistory[static_cast<std::size_t>(n)];
      for (std::size_t k = history.lastAccepted; k < history.records.size(); ++k)
        handler->write(history.records[k].time, digitalPlotValue(history.records[k].value),
                       static_cast<unsigned>(n));
    }
    return;
  }
  if (!full)
    data.eventDataStarted = true;
  for (std::size_t n = 0; n < nodes; ++n)
    handler->write(data.currentTime, digitalPlotValue(data.values[n].value), static_cast<unsigned>(n));
}
