// Evaluation of event instances (their outputs become scheduled changes in
// a transient and node values in DC), the event iteration that carries
// changes from outputs through nodes to the instances reading them, and the
// operating point's alternation with the analogue side.
#include <algorithm>

#include "codemodels/CodeModelDescriptor.h"
#include "eventdriven/EventEngine.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

// Calls the models of event instances and carries their results through the nodes until the
// circuit settles. In DC an evaluation writes node values directly and lists the changed outputs,
// from which evtIterate finds the nodes and the readers to call in its next pass. In a transient
// an evaluation schedules its outputs instead, and evtAdvanceTo applies what is due before
// iterating. An operating point runs evtOpStart once, then evtOpIterate after analogue solutions
// until it reports done. Node values, loads, states and histories are indexed unchecked, so they
// must be built before the first evaluation.
const CML_SPICEdev& descriptorOf(Circuit* circuit, const MIFinstance& instance) {
  return *codeModelOf(circuit->deviceDatabase->device(instance.model->type));
}

// A real model parameter by its index; 0 when the model has none.
double paramValue(const MIFmodel& model, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= model.param.size())
    return 0.0;
  return model.param[static_cast<std::size_t>(index)]->element[0].realValue;
}

bool paramGiven(const MIFmodel& model, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < model.param.size() &&
         !model.param[static_cast<std::size_t>(index)]->isNull;
}

// The output resistances of the load-dependent delay: rising, falling and
// their mean for the unknown state.
struct OutputResistances {
  double rise = 0.0, fall = 0.0, unknown = 0.0;
};

OutputResistances outputResistances(const CML_SPICEdev& d, const MIFmodel& model) {
  OutputResistances r;
  // A resistance given for one direction wins over the common one. With a common value of 100 and
  // 60 given for rising, the results are 60, 100 and a mean of 80.
  r.rise = paramGiven(model, d.outResPosIndex) ? paramValue(model, d.outResPosIndex) : paramValue(model, d.outResIndex);
  r.fall = paramGiven(model, d.outResNegIndex) ? paramValue(model, d.outResNegIndex) : paramValue(model, d.outResIndex);
  r.unknown = (r.rise + r.fall) / 2;
  return r;
}

template <class F> void forEachEventPort(MIFinstance& instance, F&& f) {
  for (MIFconnection* connection : instance.conn) {
    if (connection->isNull)
      continue;
    for (const auto& port : connection->port)
      if (port && !port->isNull && mifIsEventType(port->type))
        f(*connection, *port);
  }
}

// A node without a driver list keeps its output's value as the node value itself; otherwise the
// port's slot selects its entry among the drivers.
DigitalValue& placeOf(std::vector<EvtNodeValue>& values, const MIFport& port) {
  EvtNodeValue& v = values[static_cast<std::size_t>(port.eventNode)];
  return v.drivers.empty() ? v.value : v.drivers[static_cast<std::size_t>(port.outputSlot)];
}

} // namespace

void evtEvaluateInstance(EvtCircuitData& data, Circuit* circuit, int index, void* callData, int mode) {
  // The option is read only until a positive value is held. The negated test also catches a value
  // that is not a number.
  if (!(data.digMinTime > 0.0))
    data.digMinTime = circuit->optionBlock->digMinTime;
  MIFinstance& instance = *data.instances[static_cast<std::size_t>(index)];
  MIFmodel& model = *mifModel(instance.model);
  const CML_SPICEdev& d = descriptorOf(circuit, instance);
  const bool init = instance.loadedOnce == 0;
  const bool transient = mode == EVT_TRAN;

  Mif_Private_t call;
  call.init = init ? 1 : 0;
  call.analysisType = mode;
  call.callKind = 1;
  call.time = transient ? data.currentTime : 0.0;
  // The circuit's temperature is in kelvin and the model receives degrees Celsius: 300.15 becomes
  // 27.
  call.temperature = circuit->temperature - 273.15;
  call.pointAt(model, instance);
  // The initialisation call always reports the parameters as changed, even when the instance was
  // called before.
  call.paramsUnchanged = instance.calledOnce && !init;
  (void)callData; // no built-in model reads the data of its queued calls

  // The model works on a copy of its newest state, which a roll-back drops.
  EvtInstanceState& state = data.states[static_cast<std::size_t>(index)];
  if (transient && !init && !state.tags.empty()) {
    EvtStateRecord record;
    record.time = data.currentTime;
    // A released block is taken for its memory: the assignment below copies the newest state into
    // it and can often avoid an allocation.
    if (!state.spareBlocks.empty()) {
      record.block = std::move(state.spareBlocks.back());
      state.spareBlocks.pop_back();
    }
    record.block = state.records.back().block;
    state.records.push_back(std::move(record));
    data.statesModified.add(index);
  }

  forEachEventPort(instance, [&](MIFconnection& c, MIFport& p) {
    // The fields are cleared before the call, so a model that leaves them alone adds no load and
    // asks for no delay of its own.
    p.inputLoad = p.sourceCurrent = p.sinkCurrent = 0.0;
    p.intrinsicDelay = p.outputDelay = 0.0;
    const EvtNodeLoad& load = data.loads[static_cast<std::size_t>(p.eventNode)];
    // These are the totals gathered so far. During the first calls they lack the ports of
    // instances not yet evaluated.
    p.totalLoad = load.totalLoad;
    p.totalSourceCurrent = load.totalSourceCurrent;
    p.totalSinkCurrent = load.totalSinkCurrent;
    p.fanout = load.fanout;
    if (c.isOutput) {
      // An output counts as changed unless the model clears this flag.
      p.changed = true;
      p.eventOutput = transient ? &data.spareOutputs[static_cast<std::size_t>(p.outputIndex)]
                                : &placeOf(data.newValues, p);
      if (transient)
        *p.eventOutput = placeOf(data.values, p);
    }
  });

  // A precision mode whose variant the model lacks uses the ordinary function; mode 2 does not try
  // the mode 1 variant.
  CodeModelFunction function = d.cmFunction;
  if (circuit->precisionMode == 2 && d.cmFunctionQuad)
    function = d.cmFunctionQuad;
  else if (circuit->precisionMode == 1 && d.cmFunctionExt)
    function = d.cmFunctionExt;
  function(circuit, &call);
  instance.calledOnce = true;

  const OutputResistances resistance = outputResistances(d, model);
  forEachEventPort(instance, [&](MIFconnection& c, MIFport& p) {
    EvtNodeLoad& load = data.loads[static_cast<std::size_t>(p.eventNode)];
    // Loads are added only in the initialisation call, so repeated calls do not count a port
    // twice. The fanout counts output ports as well as inputs.
    if (init) {
      load.totalLoad += p.inputLoad;
      load.totalSourceCurrent += p.sourceCurrent;
      load.totalSinkCurrent += p.sinkCurrent;
      ++load.fanout;
    }
    if (!c.isOutput)
      return;
    if (transient) {
      if (p.changed) {
        DigitalValue value = *p.eventOutput;
        double delay = p.outputDelay;
        // A delay left at zero means that the model wants it computed from the load. Any other
        // delay is used as given and is not inertial.
        const bool inertial = delay == 0.0;
        if (inertial) {
          const double r = value.state == STATE_0 ? resistance.fall
                           : value.state == STATE_1 ? resistance.rise
                                                    : resistance.unknown;
          // With a resistance of 100, a wire capacitance of 1e-12, a load of 3e-12 and an
          // intrinsic delay of 1e-9, the delay is 1.4e-9.
          delay = r * (data.wireTable.capacitance(p.fanout) + p.totalLoad) + p.intrinsicDelay;
        }
        if (p.invert)
          digitalInvert(value);
        // The delay is raised to at least digMinTime, so with a positive minimum a change is
        // posted for a time after the present one.
        evtScheduleOutput(data, p.outputIndex, value, inertial, data.currentTime,
                          data.currentTime + std::max(data.digMinTime, delay));
      }
      p.eventOutput = nullptr;
    } else if (p.changed) {
      DigitalValue& written = placeOf(data.newValues, p);
      if (p.invert)
        digitalInvert(written);
      DigitalValue& current = placeOf(data.values, p);
      // Only a real difference lists the output; this is what lets the DC iteration come to an
      // end. With several drivers just this driver's entry is updated here, and evtIterate
      // resolves the node.
      if (!(written == current)) {
        current = written;
        data.outputsChanged.add(p.outputIndex);
      }
    }
  });
  // Later calls are ordinary ones from here on, and no longer add to the node loads.
  instance.loadedOnce = 1;
}

// The hybrids are called whether or not an event input changed, since evtIterate marks only the
// readers of event nodes for a call.
void evtEvaluateHybrids(EvtCircuitData& data, Circuit* circuit, int mode) {
  for (std::int32_t i : data.hybrids)
    evtEvaluateInstance(data, circuit, i, nullptr, mode);
}

bool evtIterate(EvtCircuitData& data, Circuit* circuit, int mode, bool quiet) {
  for (int pass = 0; pass < data.maxEventPasses; ++pass) {
    // Several changed outputs of one node enter the node once, so it is resolved once per pass.
    for (std::int32_t o : data.outputsChanged.items)
      data.changedNodes.add(data.outputs[static_cast<std::size_t>(o)].nodeIndex);
    data.outputsChanged.clear();
    for (std::int32_t n : data.changedNodes.items) {
      const EvtNode& node = data.nodes[static_cast<std::size_t>(n)];
      EvtNodeValue& working = data.newValues[static_cast<std::size_t>(n)];
      EvtNodeValue& value = data.values[static_cast<std::size_t>(n)];
      // A node with one output already holds its new value, compared when it was written, so it
      // counts as changed without a test.
      bool changed = true;
      if (node.numOutputs > 1) {
        working.value = digitalResolve(working.drivers.data(), static_cast<int>(working.drivers.size()));
        // A driver can change without altering the resolved value; the readers are then not
        // called.
        changed = !(working.value == value.value);
        if (changed)
          value.value = working.value;
      }
      if (changed) {
        if (node.invertedCopy) {
          value.inverted = value.value;
          digitalInvert(value.inverted);
        }
        for (std::int32_t reader : node.readers)
          data.toCall.add(reader);
      }
      // The record is made even when the resolved value stayed the same, because the drivers' own
      // values belong to the history too.
      if (mode == EVT_TRAN) {
        EvtNodeValue record = value;
        record.time = data.currentTime;
        data.nodeHistory[static_cast<std::size_t>(n)].records.push_back(std::move(record));
        data.nodesModified.add(n);
      }
    }
    data.changedNodes.clear();
    // The list is copied: an evaluation may queue further calls.
    const std::vector<std::int32_t> calls = data.toCall.items;
    data.toCall.clear();
    for (std::int32_t i : calls) {
      void* callData = data.callData[static_cast<std::size_t>(i)];
      // The entry is cleared before the call, so the data serves one call and an entry set during
      // the evaluation is kept.
      data.callData[static_cast<std::size_t>(i)] = nullptr;
      evtEvaluateInstance(data, circuit, i, callData, mode);
    }
    if (data.outputsChanged.empty())
      return true;
  }
  if (!quiet) {
    for (std::int32_t o : data.outputsChanged.items)
      CKTwriteError(circuit, "Convergence problem at event driven node '%s'",
                    data.nodes[static_cast<std::size_t>(data.outputs[static_cast<std::size_t>(o)].nodeIndex)].name.c_str());
    CKTwriteError(circuit, "Too many iteration passes in event-driven circuits");
  }
  // The outputs still changing stay listed, and evtUnsettledNodes takes its names from them.
  return false;
}

bool evtOpStart(EvtCircuitData& data, Circuit* circuit) {
  if (!data.hasInstances())
    return true;
  // Every instance is called in the first pass, whether or not an input of it has changed.
  for (std::size_t i = 0; i < data.instances.size(); ++i)
    data.toCall.add(static_cast<std::int32_t>(i));
  if (!evtIterate(data, circuit, EVT_DC, true))
    return false;
  // The node totals are complete once every instance has made its first
  // call: the hybrids see them before the first analogue solution.
  evtEvaluateHybrids(data, circuit, EVT_DC);
  // This carries on what the hybrids changed; if they changed nothing, it ends after one pass.
  return evtIterate(data, circuit, EVT_DC, true);
}

bool evtOpIterate(EvtCircuitData& data, Circuit* circuit, bool* done, double time) {
  *done = true;
  if (!data.hasInstances())
    return true;
  data.currentTime = time;
  evtEvaluateHybrids(data, circuit, EVT_DC);
  bool result = true;
  // A changed hybrid output may alter the analogue solution, so another alternation is asked for.
  // The noopalter option ends the alternation here, provided the events settled.
  if (!data.outputsChanged.empty()) {
    *done = false;
    result = evtIterate(data, circuit, EVT_DC, false);
    if (result && circuit->optionBlock->noopalter)
      *done = true;
    if (!*done)
      return result;
  }
  // The operating point's values start every node's history.
  for (std::size_t n = 0; n < data.nodes.size(); ++n) {
    EvtNodeHistory& h = data.nodeHistory[n];
    EvtNodeValue record = data.values[n];
    record.time = time;
    if (!(h.records.back().value == record.value) || h.records.back().drivers != record.drivers) {
      // A record of the same time is replaced, but the first record is always kept. If the history
      // holds one record at time 0, a change at 0 makes two, and another change at 0 still leaves
      // two.
      if (h.records.back().time == time && h.records.size() > 1)
        h.records.back() = std::move(record);
      else
        h.records.push_back(std::move(record));
      // The newest record becomes the accepted one, so the operating point is what a transient
      // starts from.
      h.lastAccepted = h.records.size() - 1;
    }
  }
  return result;
}

std::vector<std::string> evtUnsettledNodes(const EvtCircuitData& data) {
  std::vector<std::string> names;
  for (std::int32_t o : data.outputsChanged.items)
    names.push_back(data.nodes[static_cast<std::size_t>(data.outputs[static_cast<std::size_t>(o)].nodeIndex)].name);
  return names;
}

bool evtAdvanceTo(EvtCircuitData& data, Circuit* circuit, double time) {
  // The changes and calls due at `time` have to be applied first: the iteration works from the
  // lists of changed outputs and pending calls.
  evtProcessDueEvents(data, time);
  return evtIterate(data, circuit, EVT_TRAN, false);
}
