// Terminal lookup by name, ports and vector ports, code-model connections,
// and the binding of instance terminals to nodes by name and by number.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/MIFconnInfo.h"
#include "kernel/device/SPICEdev.h"
#include "devices/tests/DevicePassesTestCircuit.h"

namespace {

// Builds small stand-alone devices, places them in a test circuit and checks how their terminals
// are counted, named and tied to nodes. A device can describe its terminals by a name list, a
// record table, differential entries, a port callback or a connection table, and the tests
// exercise each of these routes. The instance structs keep their node numbers behind the generic
// DEVinstance part, and the binding tests read them back, with 0 meaning ground. Devices are
// declared before the circuit that is given their addresses, so they outlive it.
struct ThreeNodeInstance {
  DEVinstance gen;
  std::int32_t nodes[3];
};

inline const char* const kThreeTerms[] = {"d", "g", "s"};

struct TerminalDevice : SPICEdev {
  // The name list has three entries, so a device that relies on it may have at most 3 terminals. A
  // count of 0 is for devices that describe their terminals in another way.
  TerminalDevice(const char* deviceName, int terminals) {
    name = deviceName;
    description = deviceName;
    terms = terminals;
    termNames = kThreeTerms;
    // Leaves room for three node numbers behind the generic part. A device with more terminals
    // must raise this before an instance is created, as the port device does.
    instSize = sizeof(ThreeNodeInstance);
    modelSize = sizeof(DEVmodel);
  }
};

// The differential entry stands for two terminals and the plain one for one, which is why the
// device using these two entries is created with 3 terminals.
constexpr IFterminalInfo kPairTerminals[] = {
    {"in", IF_TERMINAL_PAIR, 0, 0, 0, 0, nullptr},
    {"out", 0, 0, 0, 0, 0, nullptr},
};

TEST(InstanceTerminalsTest, DifferentialTerminalsAnswerWithTheirSuffix) {
  TerminalDevice pair("Pair", 3);
  pair.numTermInfo = 2;
  pair.termInfo = kPairTerminals;
  DevicePassesTestCircuit circuit({&pair});
  DEVinstance* x = circuit.instance(circuit.model(0, "m"), "x");
  struct Case {
    const char* name;
    bool askNegative;
    int result;
    const char* found;
    bool negative;
  };
  // A differential terminal is found by its name plus p or n, ignoring case: "INP" gives the
  // positive side of in. The negative side is reported only through the flag, so "inn" without one
  // is not found. The bare name "in" fails even with a flag, and "outp" fails because out is not a
  // pair and takes no suffix.
  const Case cases[] = {
      {"INP", false, OK, "in", false}, {"inn", false, E_NOTFOUND, nullptr, false},
      {"inn", true, OK, "in", true},   {"in", true, E_NOTFOUND, nullptr, false},
      {"Out", false, OK, "out", false}, {"outp", true, E_NOTFOUND, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.askNegative ? " with flag" : ""));
    IFterminalInfo found{};
    bool negative = false;
    EXPECT_EQ(CKTfindTerminal(circuit, x, c.name, &found, c.askNegative ? &negative : nullptr), c.result);
    if (c.found) {
      EXPECT_STREQ(found.name, c.found);
    }
    EXPECT_EQ(negative, c.negative);
  }
}

TEST(InstanceTerminalsTest, TerminalTableErrors) {
  TerminalDevice bare("Bare", 2);
  DevicePassesTestCircuit circuit({&bare});
  DEVinstance* x = circuit.instance(circuit.model(0, "m"), "x");
  IFterminalInfo table[2];
  int count = 2;
  // The device has terminal names but no terminal info entries, and the table query does not fall
  // back on the names: it reports E_NODEV. A null instance or a null count is a bad parameter
  // instead.
  EXPECT_EQ(devif_GetTerminalTable(circuit, x, &count, table), E_NODEV);
  EXPECT_EQ(devif_GetTerminalTable(circuit, nullptr, &count, table), E_BADPARM);
  EXPECT_EQ(devif_GetTerminalTable(circuit, x, nullptr, table), E_BADPARM);
  IFterminalInfo found{};
  EXPECT_EQ(CKTfindTerminal(circuit, x, "p", &found, nullptr), E_NOTFOUND);
}

// Ports a(1), b(1), d(4): six terminals, d covering terminals 2 to 5.
const MIFportInfo kPorts[] = {{"a", "electrical", 3, 1}, {"b", nullptr, 0, 1}, {"d", "bus", 7, 4}};

// Six numbers, one for each terminal of the ports: 1 + 1 + 4.
struct PortInstance {
  DEVinstance gen;
  std::int32_t nodes[6];
};

void portInfo(Circuit*, DEVinstance*, int* count, const MIFportInfo** ports) {
  *count = 3;
  *ports = kPorts;
}
// The cast relies on gen being the first member of PortInstance. The terminal is the flat index
// across all ports, 0 to 5, not an index within one port.
int setPortNode(Circuit*, DEVinstance* instance, int terminal, int node) {
  reinterpret_cast<PortInstance*>(instance)->nodes[terminal] = node;
  return OK;
}

TEST(InstanceTerminalsTest, VectorPortsNameTheirTerminalsByPosition) {
  TerminalDevice port("Port", 0);
  port.DEVportInfo = portInfo;
  port.DEVsetTerminalNode = setPortNode;
  port.instSize = sizeof(PortInstance);
  DevicePassesTestCircuit circuit({&port});
  DEVinstance* x = circuit.instance(circuit.model(0, "m"), "x");
  DeviceDatabaseInterface* db = circuit.database();

  // The type alone has no terminals, since it is declared with 0 and its ports come from a
  // callback that takes an instance. Given the instance, the port sizes add up to 6, and type -1
  // is enough because the instance supplies it. With neither an instance nor a type the count is
  // 0.
  EXPECT_EQ(CKTdeviceTerminalCount(db, 0), 0);
  EXPECT_EQ(CKTinstanceTerminalCount(circuit, db, nullptr, 0), 0);
  EXPECT_EQ(CKTinstanceTerminalCount(circuit, db, x, -1), 6);
  EXPECT_EQ(CKTinstancePortCount(circuit, db, x, -1), 3);
  EXPECT_EQ(CKTinstanceTerminalCount(circuit, db, nullptr, -1), 0);

  struct Case {
    int index;
    const char* name;
    const char* second;
    int kind;
  };
  // A port of size 1 keeps its plain name, while a terminal of the vector port gets its position
  // within that port appended. Two terminals come before d, so index 5 is 5 - 2 = 3, named "d3".
  // Each terminal reports size 1, whatever the size of its port.
  for (const Case c : {Case{0, "a", "electrical", 3}, Case{1, "b", nullptr, 0}, Case{2, "d0", "bus", 7},
                       Case{3, "d1", "bus", 7}, Case{5, "d3", "bus", 7}}) {
    SCOPED_TRACE(c.index);
    MIFportInfo terminal;
    CKTinstanceTerminal(circuit, db, x, -1, c.index, &terminal);
    EXPECT_STREQ(terminal.name, c.name);
    if (c.second)
      EXPECT_STREQ(terminal.secondName, c.second);
    else
      EXPECT_EQ(terminal.secondName, nullptr);
    EXPECT_EQ(terminal.kind, c.kind);
    EXPECT_EQ(terminal.size, 1);
  }
  // The vector port's terminal names are the circuit's interned copies.
  MIFportInfo first, again;
  CKTinstanceTerminal(circuit, db, x, -1, 4, &first);
  CKTinstanceTerminal(circuit, db, x, -1, 4, &again);
  EXPECT_EQ(first.name, again.name);
  EXPECT_STREQ(CKTterminalNodeName(circuit, db, x, -1, 4).c_str(), "d2");

  MIFportInfo whole;
  // Port indices count whole ports, so index 2 is all of d with size 4, whereas terminal index 2
  // was only "d0".
  CKTinstancePort(circuit, db, x, -1, 2, &whole);
  EXPECT_STREQ(whole.name, "d");
  EXPECT_EQ(whole.size, 4);
  devif_GetTerminal(circuit, db, x, 1, &whole);
  EXPECT_STREQ(whole.name, "b");

  // Both indices are the first one past the end, 6 for terminals and 3 for ports. The calls must
  // leave the output as it was, so a caller has to fill it beforehand to notice a miss.
  MIFportInfo untouched{"keep", nullptr, 9, 9};
  CKTinstanceTerminal(circuit, db, x, -1, 6, &untouched);
  CKTinstancePort(circuit, db, x, -1, 3, &untouched);
  EXPECT_STREQ(untouched.name, "keep");

  // Binding goes through the device's own terminal store.
  const int a = circuit.node("a");
  const int b = circuit.node("b");
  const char* const nodeNames[] = {"a", "b"};
  // Two names for six terminals are accepted, and the four terminals left over end up on node 0.
  EXPECT_EQ(CKTconnectInstanceNodes(circuit, db, x, nodeNames, 2, 0), OK);
  const auto* nodes = reinterpret_cast<PortInstance*>(x)->nodes;
  EXPECT_EQ(std::vector<int>(nodes, nodes + 6), (std::vector<int>{a, b, 0, 0, 0, 0}));
}

const MIFconnInfo kConnections[] = {
    {"in", "input", MIF_IN, 0, "v", 0, nullptr, nullptr, false, false, 0, false, 0, false},
    {"out", "output", MIF_OUT, 0, "v", 0, nullptr, nullptr, false, false, 0, false, 0, false},
    {"io", "both", MIF_INOUT, 0, "v", 0, nullptr, nullptr, false, false, 0, false, 0, false},
};

const IFterminalRecord kRecords[] = {{"a", "electrical", 5, 1}, {"k", nullptr, 0, 1}};

TEST(InstanceTerminalsTest, TypeLevelTerminalsFromNamesRecordsAndConnections) {
  TerminalDevice named("Named", 3);
  TerminalDevice recorded("Recorded", 2);
  // The device still carries the d, g, s name list from its constructor, so finding "a" and "k"
  // below shows that records win over names.
  recorded.terminals = kRecords;
  TerminalDevice codeModel("CodeModel", 0);
  codeModel.numConn = 3;
  codeModel.conn = kConnections;
  DevicePassesTestCircuit circuit({&named, &recorded, &codeModel});
  DeviceDatabaseInterface* db = circuit.database();

  struct Case {
    int type, index;
    const char* name;
    const char* second;
    int kind;
  };
  // For connections the kind follows the direction: MIF_IN gives 1, MIF_OUT gives 2 and MIF_INOUT
  // gives 0. A plain name list has no kind to offer and gives 0 as well.
  for (const Case c : {Case{0, 1, "g", nullptr, 0}, Case{1, 0, "a", "electrical", 5}, Case{1, 1, "k", nullptr, 0},
                       Case{2, 0, "in", nullptr, 1}, Case{2, 1, "out", nullptr, 2}, Case{2, 2, "io", nullptr, 0}}) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.index));
    MIFportInfo terminal;
    CKTdeviceTerminal(db, c.type, c.index, &terminal);
    EXPECT_STREQ(terminal.name, c.name);
    if (c.second)
      EXPECT_STREQ(terminal.secondName, c.second);
    else
      EXPECT_EQ(terminal.secondName, nullptr);
    EXPECT_EQ(terminal.kind, c.kind);
  }
  EXPECT_EQ(CKTdeviceTerminalCount(db, 2), 3);
  // Without an instance the type index decides, and with -1 there is nothing left to look up.
  EXPECT_EQ(CKTinstanceTerminalCount(circuit, db, nullptr, 2), 3);
  EXPECT_EQ(CKTinstanceTerminalCount(circuit, db, nullptr, -1), 0);

  MIFportInfo untouched{"keep", nullptr, 9, 9};
  // An index equal to the count and a negative index are both ignored, for name lists and
  // connections alike.
  CKTdeviceTerminal(db, 0, 3, &untouched);
  CKTdeviceTerminal(db, 2, 3, &untouched);
  CKTdeviceTerminal(db, 0, -1, &untouched);
  EXPECT_STREQ(untouched.name, "keep");

  YString name, second;
  CKTterminalNameAndKind(circuit, db, nullptr, 1, 0, &name, &second);
  EXPECT_STREQ(name.c_str(), "a");
  EXPECT_STREQ(second.c_str(), "electrical");
}

struct BindCase {
  const char* what;
  int terminals;
  std::vector<const char*> nodes;
  int result;
  std::vector<const char*> bound; // expected node of each terminal; "0" for ground
};

TEST(InstanceTerminalsTest, BindingNodesByName) {
  // Too few names are fine: the remaining terminals go to ground. Surplus names are accepted only
  // when they are ground, so "0" in third place is dropped, while "c" there gives E_NOTERM and
  // leaves both terminals at 0 although "a" and "b" would have fitted.
  const BindCase cases[] = {
      {"three nodes on two terminals, the third ground", 2, {"a", "b", "0"}, OK, {"a", "b"}},
      {"three nodes on two terminals, the third not ground", 2, {"a", "b", "c"}, E_NOTERM, {"0", "0"}},
      {"one node on three terminals", 3, {"a"}, OK, {"a", "0", "0"}},
      {"as many nodes as terminals", 3, {"c", "b", "a"}, OK, {"c", "b", "a"}},
  };
  for (const BindCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new device and circuit for each case, so no node or binding carries over from the one
    // before.
    TerminalDevice device("Dev", c.terminals);
    DevicePassesTestCircuit circuit({&device});
    DEVinstance* x = circuit.instance(circuit.model(0, "m"), "x");
    EXPECT_EQ(CKTconnectInstanceNodes(circuit, circuit.database(), x, c.nodes.data(),
                                      static_cast<int>(c.nodes.size()), 0),
              c.result);
    const std::int32_t* bound = CKTinstanceNodeNumbers(x);
    for (std::size_t i = 0; i < c.bound.size(); ++i)
      EXPECT_EQ(bound[i], circuit.node(c.bound[i])) << i;
  }
}

TEST(InstanceTerminalsTest, BindingNodesByNumber) {
  TerminalDevice device("Dev", 2);
  DevicePassesTestCircuit circuit({&device});
  DEVinstance* x = circuit.instance(circuit.model(0, "m"), "x");
  const int a = circuit.node("a");
  const int b = circuit.node("b");
  const int unknown[] = {a, 999};
  // The first number is valid and only 999 is unknown, yet the first terminal stays at 0: a failed
  // call leaves no half-made binding.
  EXPECT_EQ(devif_BindNodes(circuit, circuit.database(), x, unknown, 2), E_NOTERM);
  EXPECT_EQ(CKTinstanceNodeNumbers(x)[0], 0);
  // The reverse of the order in which the nodes were made, so the result shows that terminals
  // follow the array and not the node numbers.
  const int known[] = {b, a};
  EXPECT_EQ(devif_BindNodes(circuit, circuit.database(), x, known, 2), OK);
  EXPECT_EQ(CKTinstanceNodeNumbers(x)[0], b);
  EXPECT_EQ(CKTinstanceNodeNumbers(x)[1], a);
}

// Kept at namespace scope because the callback is a plain function and has no other way to hand
// the names back to the test.
std::vector<std::string> selfBoundNames;
int bindItself(Circuit*, DEVinstance*, const char* const* nodeNames, int count) {
  selfBoundNames.assign(nodeNames, nodeNames + count);
  // An error on purpose: seeing this same code come out of the connect call shows that the
  // device's answer is passed on unchanged.
  return E_BADPARM;
}

TEST(InstanceTerminalsTest, DeviceThatBindsNamesItselfAnswers) {
  TerminalDevice device("SelfBinding", 2);
  device.DEVbindNodes = bindItself;
  DevicePassesTestCircuit circuit({&device});
  DEVinstance* x = circuit.instance(circuit.model(0, "m"), "x");
  const char* const nodeNames[] = {"p", "q", "r"};
  // Three names for a two-terminal device reach the callback in full, so the check for surplus
  // names does not apply to a device that binds them itself.
  EXPECT_EQ(CKTconnectInstanceNodes(circuit, circuit.database(), x, nodeNames, 3, 0), E_BADPARM);
  EXPECT_EQ(selfBoundNames, (std::vector<std::string>{"p", "q", "r"}));
  CKTnode* node = nullptr;
  EXPECT_NE(CKTfindNodeByName(circuit, &node, "p"), OK); // no node was made for it
}

} // namespace
