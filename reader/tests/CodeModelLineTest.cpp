// Code-model lines entered into a circuit: connections as single ports,
// arrays in brackets, port type specifiers, null connections, the section
// marker before the parameters, and the message of each malformed form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codemodels/CodeModelDescriptor.h"
#include "devicetypes/ModelMapRegistration.h"
#include "kernel/CKTnode.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "reader/tests/support/EntryFixture.h"

namespace code_model_line_test {

// Fills the model-function slot of the test device. The tests enter lines and inspect ports and
// messages without running an analysis, so the body can stay empty.
void noModelFunction(Circuit*, Mif_Private_t*) {}

// A gate: an array of one to three inputs ("v", "vd" or the event type "d")
// and one output that may be left unconnected.
const std::int32_t kInTypes[] = {MIF_VOLTAGE, MIF_DIFF_VOLTAGE, MIF_DIGITAL};
// Runs parallel to kInTypes: index 1 pairs "vd" with MIF_DIFF_VOLTAGE. A type added to one array
// needs its name at the same index in the other, and the count 3 in kConnections raised with it.
const char* const kInNames[] = {"v", "vd", "d"};
const std::int32_t kOutTypes[] = {MIF_VOLTAGE, MIF_DIFF_VOLTAGE};
const char* const kOutNames[] = {"v", "vd"};
// The order matters: ports() is asked for index 0 to see the inputs and index 1 to see the output.
// The input array is bounded to one to three ports, which is why "[]" and "[a b c d]" are both
// refused in the malformed cases.
const MIFconnInfo kConnections[] = {
    {"in", "inputs", MIF_IN, MIF_VOLTAGE, "v", 3, kInTypes, kInNames, true, true, 1, true, 3, false},
    {"out", "output", MIF_OUT, MIF_VOLTAGE, "v", 2, kOutTypes, kOutNames, false, false, 0, false, 0, true}};
const IFparamInfo kModelParms[] = {{"gain", 0, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(1.0), -1, 0, 0, "gain"}};
const MIFparamInfo kParamInfo[] = {{"gain", "gain", MIF_REAL, 1, 0, 0, 1.0, {}, nullptr, 0, 0, 1}};

// Returns one device shared by the whole test program. The fixture is constructed anew for every
// test, so the device and its registration are static locals and outlive any single circuit that
// refers to them.
CML_SPICEdev& testGate() {
  static CML_SPICEdev device;
  static CodeModelRegistration registration;
  // The registration runs inside a static initializer, so it happens on the first call and not
  // again. The comma operator drops the function's own result and stores true; the cast to void
  // further down merely keeps the variable from counting as unused.
  static bool registered = (MIFregisterCodeModel(registration, device,
                                                 {noModelFunction, nullptr, nullptr, nullptr, "gate_test",
                                                  "test gate", 0, 1, 2, nullptr, kModelParms, kConnections,
                                                  kParamInfo, nullptr}),
                            true);
  (void)registered;
  return device;
}

class CodeModelLineTest : public EntryFixture {
protected:
  // Builds the chain an instance line depends on: the device in the database, the type name in the
  // device map, a model of that type, and last a circuit made from the extended database. The
  // circuit replaces the one in circ, so it has to come before the ground node is created in it.
  CodeModelLineTest() {
    devices.database.addDevice(&testGate());
    DeviceMapRequest request;
    request.typeName = "gate_test";
    request.deviceName = "gate_test";
    registerDeviceModelType(devices.map, request);
    defineModel("mymodel", lkDeviceA, "gate_test gain=2");
    // A circuit made after the device was added has room for its models.
    circ = std::make_unique<CircuitDescription>("code-model entry test", &devices.database, 10, false);
    // Single-ended ports are expected as "v:a,0", so a node named "0" must exist in the new
    // circuit before ports() looks up names by number.
    CKTnode* ground = nullptr;
    CKTfindOrCreateNode(circ->circuit(), "0", nullptr, &ground, 0);
  }

  // Enters one line at top level and returns the messages left on it; an empty string means that
  // nothing was reported. Errors the circuit itself records do not show up here and have to be
  // fetched with CKTgetErrors.
  std::string enterCodeModel(const std::string& text) {
    NetlistLine line{YString(text)};
    // No deck has been read that could tie the line to its model, so the fixture's models are
    // attached by hand before the line is entered.
    for (const ModelDefRef& model : models)
      line.modelRefs.push_back(model);
    circ->enterInstance(line, top, &devices.map, true, expanded, modelListing);
    return line.messages.str();
  }

  // Gives null when the circuit holds no instance of that name. ports() turns this into an empty
  // list, so a line that failed to enter shows up as a mismatch and not as a crash.
  MIFinstance* instance(const char* name) {
    DEVinstance* found = nullptr;
    int type = -1;
    CKTfindInstance(circ->circuit(), &type, &found, name, false);
    return found ? mifInstance(found) : nullptr;
  }

  // The ports of a connection as "type:pos,neg" with node names.
  std::vector<std::string> ports(const char* name, int connection) {
    std::vector<std::string> out;
    MIFinstance* i = instance(name);
    if (!i)
      return out;
    const MIFconnection& c = *i->conn[static_cast<std::size_t>(connection)];
    // A connection left open as a whole is reported as the single entry "null", without looking at
    // its ports.
    if (c.isNull)
      return {"null"};
    for (const auto& port : c.port) {
      if (port->isNull) {
        out.push_back("null");
        continue;
      }
      CKTnode *pos = nullptr, *neg = nullptr;
      CKTfindNodeByNumber(circ->circuit(), &pos, port->posNode);
      CKTfindNodeByNumber(circ->circuit(), &neg, port->negNode);
      // A node number without a node prints as "?", which keeps the comparison readable when a
      // port points nowhere.
      out.push_back(std::string(port->typeName) + ":" + (pos ? pos->name : "?") + "," + (neg ? neg->name : "?"));
    }
    return out;
  }
};

using Strings = std::vector<std::string>;

TEST_F(CodeModelLineTest, ConnectionsBecomePortsOfTheirTypes) {
  // A type specifier holds for what follows it. In A2, "a" takes the default type and one node,
  // giving v:a,0, while %vd takes the two nodes b and c, giving vd:b,c. In A3 the specifier stands
  // before the bracket and covers the whole array, so four nodes make two ports.
  const struct {
    const char* line;
    Strings inputs;
    Strings output;
  } cases[] = {
      {"A1 [a b] y mymodel", {"v:a,0", "v:b,0"}, {"v:y,0"}},
      {"A2 [a %vd b c] %vd y z mymodel", {"v:a,0", "vd:b,c"}, {"vd:y,z"}},
      {"A3 %vd [a b c d] y mymodel", {"vd:a,b", "vd:c,d"}, {"v:y,0"}},
      {"A4 [a] null mymodel", {"v:a,0"}, {"null"}},
      {"A5 [a] #NULL mymodel", {"v:a,0"}, {"null"}},
      {"A6 [a %VD b c] y mymodel params: $nothing=1", {"v:a,0", "vd:b,c"}, {"v:y,0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string messages = enterCodeModel(c.line);
    // The names in this table are two characters long, so the prefix of the line is the instance
    // name.
    const std::string name = std::string(c.line).substr(0, 2);
    // A6 passes a parameter after "params:"; its messages are left out of the comparison and just
    // its ports are checked.
    if (name != "A6") {
      EXPECT_EQ(messages, "");
    }
    EXPECT_EQ(ports(name.c_str(), 0), c.inputs);
    EXPECT_EQ(ports(name.c_str(), 1), c.output);
  }
}

TEST_F(CodeModelLineTest, MalformedConnectionsAreReportedOnTheLine) {
  // The last token is taken as the model name, which explains several rows: "gain=2" at the end of
  // A15 is reported as model '2', and A16 takes its output node y for the model. In A14, %vd needs
  // two nodes but finds y alone before the model name.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"A1 [] y mymodel", "Array connection must have at least one port"},
      {"A2 a y mymodel", "Missing '['. An array connection was expected"},
      {"A3 [a b y mymodel", "Missing ']' in array connection"},
      {"A4 [a ~b] y mymodel", "Tilde not allowed on analog nodes"},
      {"A5 null y mymodel", "NULL connection found where not allowed"},
      {"A6 [a b c d] y mymodel", "Too many ports in connection"},
      {"A7 [a [b]] y mymodel", "Unexpected '['. Arrays of arrays not allowed"},
      {"A8 [a] [y] mymodel", "Scalar connection expected, '[' found"},
      {"A9 [a] ] mymodel", "Unexpected ']'"},
      {"A10 [a %x b] y mymodel", "Port type is invalid"},
      {"A11 [a %] y mymodel", "Invalid port type specifier"},
      {"A12 [a] y z mymodel", "Too many connections on XSPICE device"},
      {"A13 [a b] mymodel", "Missing connections on XSPICE device"},
      {"A14 [a] %vd y mymodel", "Expected node identifier"},
      {"A15 [a] y mymodel gain=2", "Cannot find definition for model '2'"},
      {"A16 [a] y", "Cannot find definition for model 'y'"},
      {"A17 params: x=1", "Missing model name"},
      {"A18 [a %d ~ ] y mymodel", "Expected node/instance identifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(enterCodeModel(c.line), std::string("*** ERROR *** ") + c.message);
  }
}

// Event ports go to the co-simulator of their type; with none registered the
// circuit reports it.
TEST_F(CodeModelLineTest, EventPortsWithoutACoSimulatorAreRefused) {
  // The line itself is well formed and stays without a message; the refusal is recorded in the
  // circuit, from where it is read below.
  EXPECT_EQ(enterCodeModel("A1 [a %d b] y mymodel"), "");
  std::vector<YString> found;
  CKTgetErrors(circ->circuit(), &found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].str(), "Instance 'A1': No simulator available to handle ports of type 'd'");
}

} // namespace code_model_line_test
