// The passive test circuit with code-model instances: a model of a code
// model with parameters, and an instance whose connections are given as
// lists of ports (type and node names), as the netlist entry fills them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codemodels/CodeModelRecords.h"
#include "codemodels/models/BuiltinCodeModels.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace code_model_test {

// Adds a code model registered after the loaders ran to the process-wide
// database; a circuit created afterwards knows it.
inline void install(CML_SPICEdev& device) {
  DeviceDatabaseImp& database = passive_test::PassiveCircuit::database();
  if (database.findDevice(device.name) < 0)
    database.addDevice(&device);
}

struct PortSpec {
  int type;
  const char* pos;
  const char* neg = "0";
};

// Connections in table order; an empty list leaves the connection null.
inline MIFinstance* addCodeModel(passive_test::PassiveCircuit& c, DEVmodel* model, const char* name,
                                 std::vector<std::vector<PortSpec>> connections) {
  DEVinstance* created = nullptr;
  EXPECT_EQ(CKTcreateInstance(c, model, &created, name, false), OK);
  MIFinstance* instance = mifInstance(created);
  for (std::size_t k = 0; k < connections.size() && k < instance->conn.size(); ++k) {
    MIFconnection& connection = *instance->conn[k];
    for (const PortSpec& spec : connections[k]) {
      auto port = std::make_unique<MIFport>();
      port->type = spec.type;
      port->posNode = c.node(spec.pos);
      port->negNode = c.node(spec.neg);
      connection.port.push_back(std::move(port));
    }
    connection.size = static_cast<int>(connection.port.size());
    connection.isNull = connection.port.empty();
  }
  return instance;
}

} // namespace code_model_test
