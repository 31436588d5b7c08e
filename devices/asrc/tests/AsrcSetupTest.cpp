// The arbitrary source's parameters, asks, setup (messages, state blocks,
// branches), matrix binding, branch lookup and link groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kernel/CKTnode.h"
#include "devices/asrc/tests/AsrcTestCircuit.h"

namespace {

using asrc_test::AsrcCircuit;

// Finds the parameter's identifier by name and asks for it as a user would. A refused ask and a
// null text become two different words, so the tests can compare every outcome as a string. The
// name must exist for the device, since the info pointer is used unchecked.
std::string askedText(AsrcCircuit& c, DEVinstance* b, const char* param) {
  IFparamValue out;
  const IFparamInfo* info = nullptr;
  c.database().instanceParamByName(param, b->model->type, &info);
  if (devif_AskInstance(c, b, info->id, &out) != OK)
    return "(refused)";
  const char* text = out.kind == IF_VALUE_STRING ? out.string() : out.expression();
  return text ? text : "(none)";
}

TEST(AsrcSetup, ExpressionParametersChooseTheKind) {
  AsrcCircuit c;
  DEVinstance* diff = c.source("B1", "a", "0", "diff", "2*v(a)");
  EXPECT_EQ(askedText(c, diff, "type"), "charge");
  // The answer is printed from the parsed tree, so its parentheses differ from the text that was
  // set.
  EXPECT_EQ(askedText(c, diff, "q"), "2*(v(a))");
  EXPECT_EQ(askedText(c, diff, "v"), "(none)");
  DEVinstance* integ = c.source("B2", "a", "0", "integ", "1");
  EXPECT_EQ(askedText(c, integ, "type"), "current");
  // "i" after "diff" makes a current source that keeps the unit conductance.
  c.expression(diff, "i", "3");
  EXPECT_EQ(askedText(c, diff, "type"), "current");
  EXPECT_TRUE(asrc(diff).differentiator);
  EXPECT_EQ(askedText(c, diff, "tree"), "3");
  IFparamValue out;
  // Both can be set but not asked: ASRCask has no case for them.
  for (const char* refused : {"scale", "m"}) {
    const IFparamInfo* info = nullptr;
    c.database().instanceParamByName(refused, diff->model->type, &info);
    EXPECT_EQ(devif_AskInstance(c, diff, info->id, &out), E_BADPARM) << refused;
  }
}

TEST(AsrcSetup, DefaultsAndStateBlocks) {
  AsrcCircuit c;
  DEVinstance* b = c.source("B1", "a", "0", "q", "1u*v(a)");
  // An explicit 0, to show that setup replaces the value itself and not merely a missing one.
  c.set(b, "$multiplier", 0.0);
  c.set(b, "maxslew", 5.0);
  // An odd start makes the alignment visible: an aligned block has to move to 8, an unaligned one
  // stays at 7.
  int count = 7;
  // Setup is called directly so that the test can choose the state counter and read it back; the
  // matrix may be null because ASRCsetup does not use it.
  ASSERT_EQ(ASRC_dev.DEVsetup(nullptr, b->model, c, &count), OK);
  EXPECT_EQ(b->firstState, 7);
  EXPECT_EQ(count, 13);
  EXPECT_EQ(b->multiplier, 1.0) << "a multiplier of 0 acts as 1";
  EXPECT_EQ(asrc(b).maxSlew, 0.0) << "no slew limit for the charge form";
  EXPECT_EQ(asrc(b).scale, 1.0);
  AsrcCircuit wide;
  wide->precisionMode = PrecisionExtended;
  DEVinstance* w = wide.source("B1", "a", "0", "q", "1u*v(a)");
  count = 7;
  ASSERT_EQ(ASRC_dev.DEVsetup(nullptr, w->model, wide, &count), OK);
  EXPECT_EQ(w->firstState, 8) << "aligned to two slots";
  // The aligned start 8 plus the 10 slots of a charge source in the wider precisions.
  EXPECT_EQ(count, 18);
  AsrcCircuit plain;
  DEVinstance* p = plain.source("B1", "a", "0", "i", "1u*v(a)");
  count = 7;
  ASSERT_EQ(ASRC_dev.DEVsetup(nullptr, p->model, plain, &count), OK);
  // A plain current source integrates nothing and takes just the 3 common slots, 7 + 3 = 10.
  EXPECT_EQ(count, 10);
}

TEST(AsrcSetup, BindingCellsInLoadOrder) {
  struct Case {
    const char* param;
    const char* expression;
    std::size_t cells;
    bool unitCells;
  };
  // The counts follow ASRCforEachCell: 4 branch cells for voltage and flux, plus one for each
  // variable; 2 cells for each variable of the other forms. So a flux reading one node has 4 + 1 =
  // 5, and a constant current or charge has none. The four unit cells are not part of the count.
  const Case cases[] = {
      {"v", "5", 4, false},           {"i", "5", 0, false},          {"q", "5", 0, false},
      {"v", "v(a)+v(c)", 6, false},   {"i", "v(a)+v(c)", 4, false},  {"integ", "v(a)+v(c)", 4, true},
      {"flux", "v(a)", 5, false},     {"flux", "2", 4, false},
  };
  for (const Case& k : cases) {
    AsrcCircuit c;
    // The expressions read a and c, and a node that no device connects would make setup report an
    // error.
    c.conductance("Ga", "a", "0", 1e-3);
    c.conductance("Gc", "c", "0", 1e-3);
    DEVinstance* b = c.source("B1", "p", "n", k.param, k.expression);
    ASSERT_EQ(c.setup(), OK) << k.param << " " << k.expression;
    EXPECT_EQ(asrc(b).elements.size(), k.cells) << k.param << " " << k.expression;
    // Only the differentiator and integrator forms bind these cells; for the others the pointer
    // has to stay null.
    EXPECT_EQ(asrc(b).elemPosPos != nullptr, k.unitCells);
  }
}

// Three failures at three stages: a controlling source that does not exist, a text that does not
// parse, and no expression at all. One setup has to report all of them.
TEST(AsrcSetup, ErrorsSkipTheInstance) {
  AsrcCircuit c;
  c.source("B1", "a", "0", "v", "2*v(a)+i(Vnone)");
  c.source("B2", "a", "0", "i", "(1+");
  c.add("ASRC", "B3", {"a", "0"});
  // ASRCsetup itself returns OK after such errors; the failure shows in the result of the whole
  // setup.
  EXPECT_EQ(c.setup(), ER_GENERAL);
  std::vector<std::string> errors = c.errors();
  // Sorting frees the test from the order in which setup walks the instances.
  std::sort(errors.begin(), errors.end());
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "Instance 'B1': unknown controlling source 'Vnone'");
  const std::string parseError = "Instance 'B2': Error in arbitrary source expression\n";
  // Searching backwards from position 0 can match only at the start, so this tests the prefix; the
  // parser's own words after it are left open.
  EXPECT_EQ(errors[1].rfind(parseError, 0), 0u) << errors[1];
  EXPECT_GT(errors[1].size(), parseError.size()) << "the parser's message follows";
  EXPECT_EQ(errors[2], "Instance 'B3': no expression given for the arbitrary source");
}

// A node that only expressions read has an empty row in the equations: it is
// named, rather than left to a singular matrix blamed on the source.
TEST(AsrcSetup, ANodeNoDeviceConnectsIsNamed) {
  AsrcCircuit c;
  c.conductance("Ga", "a", "0", 1e-3);
  c.source("B1", "o", "0", "v", "v(a)+v(nosuch)");
  // Node o is read here as well but is not named, because B1 is connected to it. The node nosuch
  // is named once for each instance that reads it.
  c.source("B2", "p", "0", "i", "v(nosuch)*v(o)");
  EXPECT_EQ(c.setup(), ER_GENERAL);
  std::vector<std::string> errors = c.errors();
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Instance 'B1': node 'nosuch' that the expression reads is not connected to any device",
                        "Instance 'B2': node 'nosuch' that the expression reads is not connected to any device"}));
}

TEST(AsrcSetup, BranchLookupGivesEvenACurrentSourceABranch) {
  AsrcCircuit c;
  DEVinstance* b = c.source("B1", "a", "0", "i", "1");
  // The constant current source needs no branch for its own stamp, so the lookup is what creates
  // it, before any setup has run.
  const int branch = devif_FindBranch(c, b->name);
  EXPECT_GT(branch, 0);
  CKTnode* node = nullptr;
  ASSERT_EQ(CKTfindNodeByName(c, &node, "B1#p"), OK);
  // The branch is a node of its own, named after the instance with the suffix "#p", and its number
  // is the equation number returned.
  EXPECT_EQ(node->number, branch);
  EXPECT_EQ(ASRC_dev.DEVfindBranch(c, b->model, "B9", nullptr), 0);
}

TEST(AsrcSetup, LinkGroupsOfCurrentSourcesOnOneNodePair) {
  for (bool creeFix : {true, false}) {
    AsrcCircuit c;
    // The option disables the feature, so the loop variable is inverted.
    c.options().disableCreeFix = creeFix ? 0 : 1;
    DEVinstance* b1 = c.source("B1", "a", "b", "i", "1");
    DEVinstance* b2 = c.source("B2", "b", "a", "i", "2");
    DEVinstance* b3 = c.source("B3", "a", "c", "i", "3");
    // Same node pair as B1 but a voltage source, so it must stay out of the group; B3 is a current
    // source but lies on another pair.
    DEVinstance* v4 = c.source("B4", "a", "b", "v", "3");
    ASSERT_NE(asrc(b1).groupId, asrc(b2).groupId) << "distinct names draw distinct groups";
    c.setup();
    // Holds in both passes, because ASRClink shares the group before it looks at the option; only
    // the lists below depend on it.
    EXPECT_EQ(asrc(b1).groupId, asrc(b2).groupId);
    EXPECT_NE(asrc(b3).groupId, asrc(b1).groupId);
    EXPECT_NE(asrc(v4).groupId, asrc(b1).groupId);
    EXPECT_EQ(asrc(b1).linkedInstances.size(), creeFix ? 1u : 0u);
    EXPECT_EQ(asrc(b2).linkedInstances.size(), creeFix ? 1u : 0u);
    if (creeFix) {
      EXPECT_EQ(asrc(b1).linkedInstances.first(), &asrc(b2));
    }
  }
  AsrcCircuit many;
  std::vector<DEVinstance*> sources;
  for (int k = 0; k < 20; ++k)
    sources.push_back(many.source(("B" + std::to_string(k)).c_str(), "a", "b", "i", "1"));
  many.setup();
  // With this many sources on one node pair neither the lists nor the groups are joined, so each
  // keeps the group of its own name.
  EXPECT_TRUE(asrc(sources[0]).linkedInstances.isEmpty()) << "twenty sources are not linked";
  EXPECT_NE(asrc(sources[0]).groupId, asrc(sources[1]).groupId);
}

TEST(AsrcSetup, NameHash) {
  // h = h * 65599 + c from the last character to the first.
  const std::uint32_t expected = (((static_cast<std::uint32_t>('1') * 65599u) + 'B') & 0x7FFFFFFFu) >> 1;
  EXPECT_EQ(ASRCnameGroup("B1"), static_cast<std::int32_t>(expected));
  // A name this long wraps the 32-bit product many times; the mask and the shift must still leave
  // a value that is not negative and lies below 2^30.
  EXPECT_GE(ASRCnameGroup("a rather long instance name that overflows"), 0);
  EXPECT_LT(ASRCnameGroup("a rather long instance name that overflows"), 1 << 30);
}

} // namespace
