// A digital test bench: a circuit whose code-model instances are connected
// to digital nodes through the co-simulator registry as the netlist entry
// connects them, the engine's operating point, outputs driven by hand at
// given times, and the transient's event loop with a log of node changes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codemodels/CodeModelDescriptor.h"
#include "devices/tests/PassiveTestCircuit.h"
#include "eventdriven/EventEngine.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/SimulatorInstances.h"

namespace digital_bench {

// Installs every registered code model in the test database.
inline void installCodeModels() {
  DeviceDatabaseImp& database = passive_test::PassiveCircuit::database();
  for (int i = 0; i < codeModelCount(); ++i)
    if (database.findDevice(codeModelEntry(i).device->name) < 0)
      database.addDevice(codeModelEntry(i).device);
}

struct Param {
  const char* name;
  double value;
  bool integer = false;
};

struct Change {
  double time;
  std::string node;
  std::string value;
  friend bool operator==(const Change& a, const Change& b) {
    return std::abs(a.time - b.time) < 1e-18 && a.node == b.node && a.value == b.value;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Change& c) {
  return os << c.node << "=" << c.value << "@" << c.time;
}

class DigitalBench {
public:
  DigitalBench() : circuit_((extSimLoadAll(), installCodeModels(), 0)) {
    data_ = static_cast<EvtCircuitData*>(CKTlocalData<SimulatorInstances>(circuit_)->data[0]);
  }

  passive_test::PassiveCircuit& circuit() { return circuit_; }
  EvtCircuitData& data() { return *data_; }

  DEVmodel* model(const char* type, const char* name, std::initializer_list<Param> params = {}) {
    DEVmodel* m = circuit_.model(type, name);
    for (const Param& p : params) {
      IFparamValue v;
      if (p.integer)
        v.setInteger(static_cast<int>(p.value));
      else
        v.setReal(p.value);
      EXPECT_EQ(devif_SetModelParam(circuit_, &circuit_.database(), p.name, m, &v, -1), OK) << p.name;
    }
    return m;
  }

  // Connections in table order, each a list of node names ("~" before a
  // name inverts the port).
  MIFinstance* add(DEVmodel* model, const char* name, std::vector<std::vector<std::string>> connections) {
    DEVinstance* created = nullptr;
    EXPECT_EQ(CKTcreateInstance(circuit_, model, &created, name, false), OK);
    MIFinstance* instance = mifInstance(created);
    for (std::size_t k = 0; k < connections.size(); ++k) {
      MIFconnection& connection = *instance->conn[k];
      for (std::size_t j = 0; j < connections[k].size(); ++j) {
        auto port = std::make_unique<MIFport>();
        port->type = MIF_DIGITAL;
        port->typeName = "d";
        std::string node = connections[k][j];
        if (node[0] == '~') {
          port->invert = true;
          node.erase(0, 1);
        }
        connection.port.push_back(std::move(port));
        connection.size = static_cast<int>(connection.port.size());
        connection.isNull = false;
        EXPECT_TRUE(CKTextSimConnectPorts(circuit_, instance, node.c_str(), static_cast<int>(k), static_cast<int>(j),
                                          "d", false));
      }
    }
    return instance;
  }

  // The circuit's setup (which gives parameters their defaults), job begin,
  // a transient's sweep point and its operating point (event side only).
  bool operatingPoint() {
    EXPECT_EQ(circuit_.setup(), OK);
    EXPECT_TRUE(CKTextSimBeginJob(circuit_));
    EXPECT_TRUE(CKTextSimBeginSweepPoint(circuit_, true, EVT_TRAN));
    if (!CKTextSimOpStart(circuit_))
      return false;
    bool done = false;
    for (int pass = 0; pass < 10 && !done; ++pass)
      if (!CKTextSimOpIterate(circuit_, &done, 0.0))
        return false;
    return done;
  }

  const DigitalValue& value(const char* node) const {
    const std::int32_t n = evtFindNode(*data_, node);
    EXPECT_GE(n, 0) << node;
    return data_->values[static_cast<std::size_t>(n)].value;
  }
  std::string name(const char* node) const { return digitalName(value(node)); }

  // Drives the output of a driver instance (its only output port) to the
  // value at `time`, as a change posted at the present event time.
  void drive(MIFinstance* driver, int state, int strength, double time) {
    int output = -1;
    for (MIFconnection* c : driver->conn)
      if (c->isOutput)
        output = c->port[0]->outputIndex;
    evtScheduleOutput(*data_, output, DigitalValue{state, strength}, false, data_->currentTime, time);
  }

  // Runs every event up to `end`, accepting each event time as an analogue
  // time point would be; logs the changes of the watched nodes.
  void runUntil(double end, std::initializer_list<const char*> watched) {
    std::vector<std::string> last;
    for (const char* w : watched)
      last.push_back(name(w));
    for (double next = evtNextEventTime(*data_); next <= end; next = evtNextEventTime(*data_)) {
      EXPECT_TRUE(evtAdvanceTo(*data_, circuit_, next));
      evtAcceptTimePoint(*data_, circuit_, next);
      std::size_t k = 0;
      for (const char* w : watched) {
        if (name(w) != last[k])
          log.push_back(Change{next, w, name(w)});
        last[k++] = name(w);
      }
    }
  }

  std::vector<Change> log;

private:
  passive_test::PassiveCircuit circuit_;
  EvtCircuitData* data_ = nullptr;
};

} // namespace digital_bench
