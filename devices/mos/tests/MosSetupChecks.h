// The setup checks the MOS levels share, each over a level's own table: the
// model types and level that select a device, the internal nodes the series
// resistances keep, the message for an internal node held apart from its
// collapsed terminal, the model audit of tiny resistances, the temperature
// pass's messages, the convergence test of the channel item and the binary128
// cells after a new binding.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/MosStates.h"
#include "devices/mos/tests/MosTestCircuit.h"
#include "platform/support/YVector.h"

namespace mos_setup_checks {

using mos_test::Params;
using passive_test::PassiveCircuit;

// NMOS and PMOS models at `level` select the device named `internalName`.
inline void expectSelectedByLevel(int level, const char* internalName) {
  for (const char* type : {"NMOS", "PMOS"}) {
    const int index = findModelMapEntry(PassiveCircuit::modelMap(), type, level, "");
    ASSERT_GE(index, 0) << type << " level " << level;
    EXPECT_EQ(PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)].internalName, internalName)
        << type << " level " << level;
  }
}

// The circuit-setup message for a collapsed terminal whose internal node was
// given another node (as a nodeset on its name leaves it).
inline std::string heldApartMessage(const char* condition) {
  return std::string("Instance 'm1': '") + condition +
         "' is not valid for this device.\nThis is possibly caused by a nodeset/initial condition\nattached to an "
         "internal node";
}

// A device of `device` whose internal node `holdApart` gives a node of its
// own: the setup fails with the message naming `condition`.
template <class HoldApart>
void expectHeldApartReported(const SPICEdev& device, const char* condition, HoldApart holdApart) {
  SCOPED_TRACE(condition);
  PassiveCircuit c;
  DEVinstance* m = c.add(c.model(device.name, "nm"), "m1", {"d", "g", "s", "b"});
  holdApart(m, c.node("elsewhere"));
  EXPECT_NE(c.setup(), OK) << "the circuit setup ends on the listed message";
  EXPECT_EQ(c.errors(), std::vector<std::string>{heldApartMessage(condition)});
}

// A row of a level's table of series resistances: the model's and the
// instance's parameters, the option's drain squares, and whether each
// terminal keeps an internal node of its own.
struct InternalNodeCase {
  const char* label;
  Params model;
  Params instance;
  double defnrd;
  bool bulk, gate, source, drain;
};

// A terminal's node and its internal node, bulk, gate, source, drain.
struct TerminalNodes {
  std::array<std::int32_t, 4> outer;
  std::array<std::int32_t, 4> inner;
};

// The rows levels 1 and 2 answer alike: each resistance by itself, and sheet
// resistance with the instance's squares or the option's drain squares.
inline std::vector<InternalNodeCase> seriesResistanceCases() {
  return {
      {"no resistances", {}, {}, 0, false, false, false, false},
      {"rd", {{"rd", 10}}, {}, 0, false, false, false, true},
      {"rs, rg, rb", {{"rs", 10}, {"rg", 10}, {"rb", 10}}, {}, 0, true, true, true, false},
      {"rsh without squares", {{"rsh", 10}}, {}, 0, false, false, false, false},
      {"rsh, the option's drain squares", {{"rsh", 10}}, {}, 1, false, false, false, true},
      {"rsh, squares given", {{"rsh", 10}}, {{"nrs", 2}, {"nrg", 1}, {"nrb", 1}}, 0, true, true, true, false},
      {"rsh, no drain squares given over the option's", {{"rsh", 10}}, {{"nrd", 0}}, 1, false, false, false, false},
  };
}

template <class NodesOf>
void expectInternalNodes(const SPICEdev& device, const std::vector<InternalNodeCase>& cases, NodesOf nodesOf) {
  for (const InternalNodeCase& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    c.options().defnrd = k.defnrd;
    DEVmodel* model = c.model(device.name, "nm");
    for (const auto& [keyword, value] : k.model)
      c.setModel(model, keyword, value);
    DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
    for (const auto& [keyword, value] : k.instance)
      c.set(m, keyword, value);
    ASSERT_EQ(c.setup(), OK);
    const TerminalNodes n = nodesOf(m);
    EXPECT_EQ(n.inner[0] != n.outer[0], k.bulk);
    EXPECT_EQ(n.inner[1] != n.outer[1], k.gate);
    EXPECT_EQ(n.inner[2] != n.outer[2], k.source);
    EXPECT_EQ(n.inner[3] != n.outer[3], k.drain);
    if (k.drain) {
      EXPECT_EQ(n.inner[3], c.node("m1#drain"));
    }
    EXPECT_TRUE(c.errors().empty());
  }
}

// A model parameter and what the audit finds with it.
struct AuditCase {
  const char* parameter;
  double value;
  std::vector<std::string> findings;
};

inline void expectAuditFindings(const SPICEdev& device, const std::vector<AuditCase>& cases) {
  for (const AuditCase& k : cases) {
    SCOPED_TRACE(std::string(k.parameter) + " " + std::to_string(k.value));
    PassiveCircuit c;
    mos_test::atRoomTemperature(c);
    c.add(c.model(device.name, "nm", {{k.parameter, k.value}}), "m1", {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(c.auditFindings(), k.findings);
  }
}

// The temperature pass's messages every level gives: a sidewall potential
// other than pb, and a channel made shorter than nothing by `ld` of a 1 um
// channel, which stops the analysis.
inline void expectSidewallAndLengthMessages(const SPICEdev& device, double ld) {
  for (double pbsw : {0.8, 0.7}) {
    PassiveCircuit c;
    c.add(c.model(device.name, "nm", {{"pbsw", pbsw}}), "m1", {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(c.errors(),
              pbsw == 0.8 ? std::vector<std::string>{} : std::vector<std::string>{"Model 'nm':PBSW <> PB unsupported"});
  }
  PassiveCircuit c;
  DEVinstance* m = c.add(c.model(device.name, "nm", {{"ld", ld}}), "m1", {"d", "g", "0", "0"});
  c.set(m, "l", 1e-6);
  EXPECT_NE(c.setup(), OK);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'm1':Effective channel length less than zero"});
}

// reltol 1e-3, abstol 1e-12, pointTol 1e-3: the channel item of two
// instances against its tolerance, after `setChannel` has given each a
// channel current and gds of 1 mA and 1 mS; without reports the first
// unconverged instance of a model ends its test; an instance held off is
// never tested; the three items are named "BVDS", "BVBS", "BVBD".
template <class SetChannel> void expectChannelConvergence(const SPICEdev& device, SetChannel setChannel) {
  PassiveCircuit c;
  c.options().reltol = 1e-3;
  c.options().abstol = 1e-12;
  c.options().pointTol = 1e-3;
  DEVmodel* model = c.model(device.name, "nm");
  DEVinstance* first = c.add(model, "m1", {"d", "g", "0", "0"});
  DEVinstance* second = c.add(model, "m2", {"d", "g", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  for (DEVinstance* m : {first, second})
    setChannel(m, 1e-3, 1e-3);
  c->solution[c.node("d")] = 1;
  c->rhs[c.node("d")] = 1 + 2e-3; // a change of 2 uA against 1.002 uA
  c->nonConvergedCount = 0;
  ConvTestReport quiet{false, false, -1};
  ASSERT_EQ(device.DEVconvTest(c->modelLists[model->type], c, &quiet, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 1);
  EXPECT_EQ((c->states[0][first->firstState + kMosStateChanMax] != 0) +
                (c->states[0][second->firstState + kMosStateChanMax] != 0),
            1)
      << "the instance after the unconverged one is not examined";
  c->nonConvergedCount = 0;
  ConvTestReport every{true, false, -1};
  ASSERT_EQ(device.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 2);
  EXPECT_NEAR(c->states[0][first->firstState + kMosStateChanMax], 1.002e-3, 1e-15);
  c->rhs[c.node("d")] = 1 + 0.5e-3;
  c->nonConvergedCount = 0;
  ASSERT_EQ(device.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 0);
  c.set(first, "off", 1.0);
  c.set(second, "off", 1.0);
  c->rhs[c.node("d")] = 2;
  c->mode = initFix | modeDcOp;
  ASSERT_EQ(device.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 0);
  YVector<const char*> names;
  ASSERT_EQ(device.DEVinternalNodeNames(c, first, &names), OK);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_STREQ(names[0], "BVDS");
  EXPECT_STREQ(names[1], "BVBS");
  EXPECT_STREQ(names[2], "BVBD");
}

// A new binding (a new matrix) makes the binary128 load look its cells up
// again instead of stamping the cells of the previous one: `cellsOf` gives
// an instance's `count` binary128 cells.
template <class CellsOf> void expectQuadCellsLookedUpAgain(const SPICEdev& device, int count, CellsOf cellsOf) {
  PassiveCircuit c(5);
  mos_test::atRoomTemperature(c);
  c.voltageSource("vg", "g", "0", 2);
  c.currentSource("i1", "0", "d", 1e-4);
  DEVinstance* m = c.add(c.model(device.name, "nm", {{"vto", 1}, {"rd", 10}}), "m1", {"d", "g", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
  const double first = c.v("d");
  std::vector<Quad> stale(static_cast<std::size_t>(count));
  Quad** cells = cellsOf(m);
  for (int k = 0; k < count; ++k)
    cells[k] = &stale[static_cast<std::size_t>(k)]; // as cells of a matrix since freed would be
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
  for (int k = 0; k < count; ++k)
    EXPECT_TRUE(stale[static_cast<std::size_t>(k)] == 0) << "entry " << k;
  EXPECT_NEAR(c.v("d"), first, 1e-12);
}

} // namespace mos_setup_checks
