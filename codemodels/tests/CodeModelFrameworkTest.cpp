// The code-model framework: registration (the table, "$multiplier", the
// output-resistance identifiers), parameters set, asked and defaulted, the
// setup's state slots, branches and terminal names, pending breakpoints and
// the load weight.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codemodels/CodeModelOperations.h"
#include "codemodels/tests/CodeModelTestCircuit.h"
#include "codemodels/tests/TestCodeModels.h"
#include "loadservices/Breakpoints.h"
#include "platform/support/AutoFunc.h"

using namespace passive_test;
using namespace code_model_test;
using namespace test_code_models;

namespace code_model_framework_test {

TEST(CodeModelRegistration, AnalogueModelsGetTheMultiplierAfterEveryParameter) {
  const struct {
    const CML_SPICEdev* device;
    int ownInstanceParms;
    bool multiplier;
    int outRes;
  } cases[] = {
      {&cm_cap_info, 0, true, -1},
      {&cm_ind_info, 0, true, -1},
      {&cubicModel(), 1, true, 3},
      {&eventTestModel(), 0, false, -1},
  };
  for (const auto& c : cases) {
    const CML_SPICEdev& d = *c.device;
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.reserved(), 1);
    EXPECT_EQ(codeModelOf(&d), &d);
    EXPECT_EQ(d.numInstanceParms, c.ownInstanceParms + (c.multiplier ? 1 : 0));
    EXPECT_EQ(d.numInstVar, d.numInstanceParms);
    EXPECT_EQ(d.numParam, d.numModelParms);
    if (c.multiplier) {
      const IFparamInfo& last = d.instanceParms[d.numInstanceParms - 1];
      EXPECT_STREQ(last.keyword, "$multiplier");
      EXPECT_EQ(last.id, c.ownInstanceParms + d.numModelParms);
      EXPECT_EQ(last.type, 0x213004);
      EXPECT_EQ(last.defaultValue.real, 1.0);
      EXPECT_STREQ(d.instVar[d.numInstVar - 1].name, "$multiplier");
    }
    EXPECT_EQ(d.outResIndex, c.outRes);
    EXPECT_EQ(d.outResPosIndex, -1);
    EXPECT_EQ(d.outResNegIndex, -1);
    EXPECT_EQ(d.instSize, static_cast<int>(sizeof(MIFinstance)));
  }
  bool capFound = false, indFound = false;
  for (int i = 0; i < codeModelCount(); ++i) {
    capFound = capFound || codeModelEntry(i).device == &cm_cap_info;
    indFound = indFound || codeModelEntry(i).device == &cm_ind_info;
  }
  EXPECT_TRUE(capFound && indFound);
}

// The hook list run at installation sees every installed code model.
std::vector<std::string>& hookedModels() {
  static std::vector<std::string> names;
  return names;
}
void noteInstalledModel(void* device) { hookedModels().push_back(static_cast<CML_SPICEdev*>(device)->name); }
AutoFunc noteInstalled("LoadXSpiceDevice", noteInstalledModel, "noteInstalledModel");

TEST(CodeModelRegistration, InstallationRunsTheHookListForEachModel) {
  PassiveCircuit c; // the devices are installed with the first circuit
  int capacitors = 0, inductors = 0;
  for (const std::string& name : hookedModels()) {
    capacitors += name == "cm_cap";
    inductors += name == "cm_ind";
  }
  EXPECT_EQ(capacitors, 1);
  EXPECT_EQ(inductors, 1);
  EXPECT_GE(c.database().findDevice("cm_cap"), 0);
}

class CodeModelFixture : public ::testing::Test {
protected:
  // Installed before the circuit is made, so that the circuit knows the model.
  const bool installed = (install(cubicModel()), true);
  PassiveCircuit c;
  DEVmodel* model = c.model("test_cubic", "cubic1");
};

TEST_F(CodeModelFixture, ParametersAreSetAskedAndDefaulted) {
  MIFinstance* a = addCodeModel(c, model, "a1", {{{MIF_VOLTAGE, "1"}, {MIF_VOLTAGE, "2"}}, {{MIF_VOLTAGE, "3"}}});
  MIFmodel& m = *mifModel(model);
  EXPECT_EQ(m.param[0]->isNull, 1);
  EXPECT_EQ(m.param[0]->element.size(), 1u);

  // The multiplier goes to the instance header; the instance variable stays.
  EXPECT_EQ(c.set(a, "$multiplier", 2.0), OK);
  EXPECT_EQ(a->multiplier, 2.0);
  EXPECT_EQ(c.askReal(a, "$multiplier"), 2.0);
  EXPECT_EQ(a->instVar[1]->element[0].realValue, 0.0);
  EXPECT_EQ(c.set(a, "probe", 4.5), OK);
  EXPECT_EQ(c.askReal(a, "probe"), 4.5);

  ASSERT_EQ(c.setup(), OK);
  // Defaults: the gain, the table sized by the inputs' port count, no text.
  EXPECT_EQ(m.param[0]->element[0].realValue, 0.5);
  EXPECT_EQ(m.param[0]->isNull, 1) << "a default leaves the parameter null";
  EXPECT_EQ(m.param[2]->size, 2);
  EXPECT_EQ(m.param[2]->element[1].realValue, 7.0);
  IFparamValue text;
  ASSERT_EQ(MIFmAsk(c, model, 1, &text, nullptr), OK);
  EXPECT_STREQ(text.string(), "");

  EXPECT_EQ(c.setModel(model, "gain", 3.0), OK);
  EXPECT_EQ(m.param[0]->isNull, 0);
  IFparamValue gain;
  ASSERT_EQ(MIFmAsk(c, model, 0, &gain, nullptr), OK);
  EXPECT_EQ(gain.real(), 3.0);
  EXPECT_FALSE(a->calledOnce);

  // One element of a vector: inside the size it is set, beyond it nothing changes.
  RefArray<double> one(1);
  one[0] = 9.0;
  IFparamValue element;
  element.setRealVector(one);
  IFparamValue at1, at3;
  at1.setInteger(1);
  at3.setInteger(3);
  EXPECT_EQ(MIFmParam(c, 2, &element, model, &at1), OK);
  EXPECT_EQ(m.param[2]->element[1].realValue, 9.0);
  EXPECT_EQ(MIFmParam(c, 2, &element, model, &at3), OK);
  EXPECT_EQ(m.param[2]->size, 2);
  IFparamValue table;
  ASSERT_EQ(MIFmAsk(c, model, 2, &table, nullptr), OK);
  ASSERT_EQ(table.kind, IF_VALUE_REALVEC);
  EXPECT_EQ(table.realVector.size(), 2u);

  IFparamValue label;
  label.setString("first");
  EXPECT_EQ(MIFmParam(c, 1, &label, model, nullptr), OK);
  label.setString("second, longer");
  EXPECT_EQ(MIFmParam(c, 1, &label, model, nullptr), OK);
  ASSERT_EQ(MIFmAsk(c, model, 1, &text, nullptr), OK);
  EXPECT_STREQ(text.string(), "second, longer");

  // Out of range: refused, nothing changed.
  IFparamValue value;
  value.setReal(1.0);
  EXPECT_EQ(MIFmParam(c, 4, &value, model, nullptr), E_BADPARM);
  EXPECT_EQ(MIFparam(c, 99, &value, a, nullptr), E_BADPARM);
  EXPECT_EQ(MIFask(c, a, 3, &value, nullptr), E_BADPARM);
}

TEST_F(CodeModelFixture, SetupPlacesStatesBranchesAndTerminals) {
  for (int conv : {0, 5}) {
    SCOPED_TRACE(conv);
    PassiveCircuit circuit(conv);
    DEVmodel* cubic = circuit.model("test_cubic", "cubic1");
    MIFinstance* a = addCodeModel(circuit, cubic, "a1",
                                  {{{MIF_CURRENT, "1"}, {MIF_DIFF_VOLTAGE, "2", "3"}},
                                   {{MIF_DIFF_VOLTAGE, "4", "5"}, {MIF_DIFF_RESISTANCE, "6", "7"}}});
    ASSERT_EQ(circuit.setup(), OK);
    // Two input slots, then the double triple (4 slots), then the wide triple
    // (7 slots) from an even index.
    const auto& in = a->conn[0]->port;
    EXPECT_EQ(in[1]->inputState, in[0]->inputState + 1);
    ASSERT_EQ(a->stateAllocs.size(), 2u);
    EXPECT_EQ(a->stateAllocs[0].firstState, in[1]->inputState + 1);
    EXPECT_EQ(a->stateAllocs[0].slots, 4u);
    EXPECT_EQ(a->stateAllocs[1].slots, 7u);
    EXPECT_EQ(a->stateAllocs[1].firstState % 2, 0);
    EXPECT_GE(a->stateAllocs[1].firstState, a->stateAllocs[0].firstState + 4);

    // Branches: the current input's own, the voltage outputs' ("p" for differential).
    EXPECT_EQ(devif_FindBranch(circuit, "a1"), 0);
    CKTnode* node = nullptr;
    for (const char* name : {"a1#in0", "a1#out0p", "a1#out1p"}) {
      EXPECT_EQ(CKTfindNodeByName(circuit, &node, name), OK) << name;
    }
    EXPECT_NE(in[0]->inputBranch, 0);
    EXPECT_EQ(a->conn[1]->port[0]->branch, a->conn[1]->port[0]->inputBranch);

    // Terminal names count from 1 and split differential ports.
    int count = 0;
    const MIFportInfo* ports = nullptr;
    MIFportList(circuit, a, &count, &ports);
    std::string names;
    for (int i = 0; i < count; ++i)
      names += std::string(ports[i].name) + " ";
    EXPECT_EQ(names, "in1 in2p in2n out1p out1n out2p out2n ");
    int node6 = -1;
    MIFgetTerminalNode(circuit, a, 5, &node6);
    EXPECT_EQ(node6, circuit.node("6"));
    // Terminal records count from 0, one per port.
    const IFterminalInfo* records = nullptr;
    MIFterminalInfo(circuit, a, &count, &records);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(records[3].name, "out1");
    EXPECT_EQ(records[3].flags, IF_TERMINAL_PAIR);
    EXPECT_EQ(records[3].currentParam, 100001);
    EXPECT_EQ(records[0].word1, 1) << "the current input has a branch";
    EXPECT_EQ(records[1].word1, 0);

    // Renumbering maps every equation the ports and terminals hold.
    std::vector<int> map(static_cast<std::size_t>(circuit->nodeCount) + 1);
    for (std::size_t e = 1; e < map.size(); ++e)
      map[e] = static_cast<int>(e) + 100;
    const MIFport& out = *a->conn[1]->port[1];
    const int branch = out.branch, neg = out.negNode, inputBranch = in[0]->inputBranch;
    MIFrenumberNodes(circuit, a, map.data());
    EXPECT_EQ(out.branch, branch + 100);
    EXPECT_EQ(out.inputBranch, branch + 100);
    EXPECT_EQ(out.negNode, neg + 100);
    EXPECT_EQ(in[0]->inputBranch, inputBranch + 100);
    EXPECT_EQ(in[0]->negNode, 0) << "ground stays";
    MIFgetTerminalNode(circuit, a, 5, &node6);
    EXPECT_EQ(node6, circuit.node("6") + 100);
  }
}

// An instance with only event ports gets no setup call, no states, no
// terminals, and is left out of the analogue load.
TEST(CodeModelSetup, EventOnlyInstancesAreLeftOutOfTheAnalogueLoad) {
  install(digitalTestModel());
  PassiveCircuit c;
  MIFinstance* a = addCodeModel(c, c.model("test_digital", "d1"), "a1", {{{MIF_DIGITAL, "1"}}, {{MIF_DIGITAL, "2"}}});
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(a->hasAnalog, 0);
  EXPECT_EQ(a->excludedFromLoad, 1);
  EXPECT_TRUE(a->stateAllocs.empty());
  int count = -1;
  const IFterminalInfo* records = nullptr;
  MIFterminalInfo(c, a, &count, &records);
  EXPECT_EQ(count, 0);
}

TEST(CodeModelSetup, UnknownControllingSourceEndsTheSetup) {
  install(cubicModel());
  PassiveCircuit c;
  DEVmodel* cubic = c.model("test_cubic", "cubic1");
  MIFinstance* a = addCodeModel(c, cubic, "a1", {{{MIF_VSOURCE_CURRENT, "1"}}, {{MIF_VOLTAGE, "2"}}});
  a->conn[0]->port[0]->type = MIF_VSOURCE_CURRENT;
  a->conn[0]->port[0]->sourceName = "vnone";
  EXPECT_NE(c.setup(), OK);
  EXPECT_EQ(c.errors(), (std::vector<std::string>{"Instance 'a1': unknown controlling source 'vnone'"}));
}

TEST_F(CodeModelFixture, PendingBreakpointsWaitForTheAcceptance) {
  MIFinstance* a = addCodeModel(c, model, "a1", {{{MIF_VOLTAGE, "1"}}, {{MIF_VOLTAGE, "2"}}});
  ASSERT_EQ(c.setup(), OK);
  c->time = 0.0;
  // At time 0 even an immediate request waits for the acceptance.
  EXPECT_EQ(cm_analog_set_break_func(c, a, 1, 2e-3, false, 0.0), 0);
  EXPECT_EQ(cm_analog_set_break_func(c, a, 0, 1e-3, false, 0.0), 0);
  EXPECT_EQ(a->pendingBreaks, (std::vector<double>{2e-3, 1e-3}));
  c->inPseudoTransient = true;
  EXPECT_EQ(cm_analog_set_break_func(c, a, 0, 5e-3, false, 0.0), 0);
  EXPECT_EQ(a->pendingBreaks.size(), 2u) << "ignored in the pseudo-transient operating point";
  c->inPseudoTransient = false;
  EXPECT_EQ(MIFaccept(c, model, false, nullptr), OK);
  int id = 0;
  EXPECT_EQ(devif_GetBreak(c, 0, &id, nullptr, nullptr), 1e-3);
  EXPECT_EQ(devif_GetBreak(c, 1, &id, nullptr, nullptr), 2e-3);
  double weight = 0;
  MIFweight(c, a, &weight);
  EXPECT_EQ(weight, 0.2);
}

// An event-only instance has no analogue load that would clear its requests:
// the acceptance sets them once and forgets them.
TEST(CodeModelSetup, BreakpointsOfAnEventOnlyInstanceAreSetOnce) {
  install(digitalTestModel());
  PassiveCircuit c;
  DEVmodel* digital = c.model("test_digital", "d1");
  MIFinstance* a = addCodeModel(c, digital, "a1", {{{MIF_DIGITAL, "1"}}, {{MIF_DIGITAL, "2"}}});
  ASSERT_EQ(c.setup(), OK);
  c->time = 0.0;
  EXPECT_EQ(cm_analog_set_break_func(c, a, 0, 1e-3, false, 0.0), 0);
  EXPECT_EQ(MIFaccept(c, digital, false, nullptr), OK);
  int id = 0;
  EXPECT_EQ(devif_GetBreak(c, 0, &id, nullptr, nullptr), 1e-3);
  EXPECT_TRUE(a->pendingBreaks.empty());
  EXPECT_TRUE(mifModel(digital)->eventBreakRequests.empty());
}

} // namespace code_model_framework_test
