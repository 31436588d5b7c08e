// Subcircuit calls: node mapping through pins, internal and global nodes,
// reserved names, aliases, pin names, bracket translation, multipliers,
// parameters of the call and their messages.
#include <gtest/gtest.h>

#include "reader/entry/NetlistCircuitEntry.h"
#include "reader/subckt/ExpressionSubstitution.h"
#include "reader/tests/support/EntryFixture.h"

namespace {

using entrytest::settingsOf;
using Strings = std::vector<std::string>;

// Drives the expansion directly, without a deck: define() parses a header, call() expands a call
// of it, and enter() puts body devices in through the context that call() returned. The results
// are then read from the circuit description.
class SubcktExpansionTest : public EntryFixture {
protected:
  // A definition read from its ".subckt" line.
  SubcktDefRef define(const std::string& header, std::string* messages = nullptr) {
    NetlistLine line{YString(header)};
    // Steps over the seven characters of ".subckt" and the blank after them, so a header must
    // start with exactly that.
    const char* cursor = header.c_str() + 8;
    std::string name;
    while (*cursor == ' ')
      ++cursor;
    while (*cursor && *cursor != ' ')
      name += *cursor++;
    SubcktDefRef def = SubcktDefRef::create(YString(name), YString());
    // Gets the whole header line, not the rest behind the name, and reads the pins and default
    // parameters into the definition.
    entry.parseSubcktHeader(def, &devices.database, line);
    if (messages)
      *messages = line.messages.str();
    return def;
  }

  // Expands a call line inside `parent`; the context stays alive with the fixture.
  SubcktCallContext* call(const SubcktDefRef& def, const std::string& text, SubcktCallContext* parent = nullptr,
                          std::string* messages = nullptr) {
    // Held by pointer, so that contexts returned earlier stay valid when the vector grows; a
    // nested call needs its parent's context. A refused call's context is kept too.
    contexts.push_back(std::make_unique<SubcktCallContext>(false, false, &globals));
    NetlistLine line{YString(text)};
    // Afterwards the list holds the parameters of the latest call alone, so a test must look at
    // them before it makes another call.
    parameters.clear();
    // Without a parent the call stands at the top level.
    const bool expanded = contexts.back()->expandCall(def, line, parent ? parent : &top, *circ, parameters);
    if (messages)
      *messages = line.messages.str();
    return expanded ? contexts.back().get() : nullptr;
  }

  // An unknown name gives an empty list, the same as an alias without members.
  Strings aliasMembers(const char* name) {
    const auto found = circ->nodeAliases().find(name);
    Strings members;
    if (found != circ->nodeAliases().end())
      for (const YString& m : found->second.memberNames)
        members.push_back(m.str());
    return members;
  }

  Strings parameterTexts() {
    Strings texts;
    for (const ParamDefinition& p : parameters)
      texts.push_back(p.toParamLine(YString()).str());
    return texts;
  }

  NetlistCircuitEntry entry;
  // The contexts hold the address of this set. It is declared before them and so is destroyed
  // after them.
  NameSet globals{"vcc"};
  std::vector<std::unique_ptr<SubcktCallContext>> contexts;
  std::list<ParamDefinition> parameters;
};

TEST_F(SubcktExpansionTest, PinsInternalAndGroundNodes) {
  SubcktCallContext* x1 = call(define(".subckt sub p q"), "X1 a b sub");
  ASSERT_NE(x1, nullptr);
  EXPECT_EQ(x1->mapNodeName("p", false), "a");
  // Pins are found whatever the case: Q is the pin q.
  EXPECT_EQ(x1->mapNodeName("Q", false), "b");
  // A name that is neither a pin, ground nor global is local and takes the instance path.
  EXPECT_EQ(x1->mapNodeName("n", false), "X1.n");
  EXPECT_EQ(x1->mapNodeName("0", false), "0");
  EXPECT_EQ(aliasMembers("X1.p"), Strings{"a"});
  EXPECT_EQ(aliasMembers("X1.q"), Strings{"b"});
  // The current of a pin starts with a placeholder member, until a device or an inner call is
  // connected to the pin.
  EXPECT_EQ(aliasMembers("X1#1"), Strings{"$$zero"});
  EXPECT_EQ(aliasMembers("X1#2"), Strings{"$$zero"});
  EXPECT_EQ(x1->getCallLine(), "X1 a b sub");
  EXPECT_EQ(x1->instancePath(), "X1");
  EXPECT_EQ(x1->definitionName(), "sub");
}

TEST_F(SubcktExpansionTest, BodyDevicesCollectThePinCurrents) {
  SubcktCallContext* x1 = call(define(".subckt sub p q"), "X1 a b sub");
  EXPECT_EQ(enter("R1 p n 1k", x1), "");
  EXPECT_EQ(enter("R2 n p 1k", x1), "");
  EXPECT_EQ(nodesOf("X1.R1"), (Strings{"a", "X1.n"}));
  // R1 has p as its first node and gives X1.R1#p; R2 has it as its second and gives X1.R2#n. No
  // device touches q, so pin 2 keeps its placeholder.
  EXPECT_EQ(aliasMembers("X1#1"), (Strings{"X1.R2#n", "X1.R1#p"})) << "newest first, the placeholder replaced";
  EXPECT_EQ(aliasMembers("X1#2"), Strings{"$$zero"});
}

TEST_F(SubcktExpansionTest, PinNamesNameThePinCurrents) {
  SubcktDefRef sub = define(".subckt sub p q");
  SubcktCallContext* x1 = call(sub, "X1 a b sub pinnames: in out");
  // The given name takes the place of the pin number: X1#in instead of X1#1.
  EXPECT_EQ(aliasMembers("X1#in"), Strings{"$$zero"});
  EXPECT_EQ(x1->getCallLine(), "X1 a b sub pinnames: in out");
  SubcktCallContext* x2 = call(sub, "X2 a b sub pinnames: 1 2");
  // Names that equal the pin numbers say nothing new, so the stored call line leaves them out.
  EXPECT_EQ(x2->getCallLine(), "X2 a b sub");
}

TEST_F(SubcktExpansionTest, NestedCallsReachTheOutermostNodes) {
  SubcktCallContext* x1 = call(define(".subckt outer p q"), "X1 a b outer");
  SubcktCallContext* x2 = call(define(".subckt inner r s"), "X2 p m inner", x1);
  ASSERT_NE(x2, nullptr);
  EXPECT_EQ(x2->instancePath(), "X1.X2");
  // Resolved in two steps: r is p in X1, and p is a at the top. The node m is local to X1, so s
  // ends at X1.m with one level of path, while t is local to X2 and takes both.
  EXPECT_EQ(x2->mapNodeName("r", false), "a");
  EXPECT_EQ(x2->mapNodeName("s", false), "X1.m");
  EXPECT_EQ(x2->mapNodeName("t", false), "X1.X2.t");
  EXPECT_EQ(aliasMembers("X1#1"), Strings{"X1.X2#1"}) << "the nested call's pin current";
}

TEST_F(SubcktExpansionTest, GlobalNodes) {
  SubcktCallContext* x1 = call(define(".subckt sub p q"), "X1 a b sub");
  // Three ways to be global: a leading '#', which is removed; the prefix $G_, which stays; and a
  // name in the set of globals. That set holds vcc, so VCC matches without regard to case and
  // keeps its spelling.
  EXPECT_EQ(x1->mapNodeName("#gnd", false), "gnd");
  EXPECT_EQ(x1->mapNodeName("$G_vdd", false), "$G_vdd");
  EXPECT_EQ(x1->mapNodeName("VCC", false), "VCC");
  EXPECT_EQ(enter("R1 #gnd vcc 1", x1), "");
  EXPECT_EQ(nodesOf("X1.R1"), (Strings{"gnd", "vcc"}));
  // The local name of a '#' node is also recorded as an alias, so X1.gnd leads to gnd.
  EXPECT_EQ(aliasMembers("X1.gnd"), Strings{"gnd"});

  SubcktCallContext keepHash(true, false, &globals);
  EXPECT_EQ(keepHash.mapNodeName("#gnd", false), "#gnd") << "ForceGlobalHash keeps the '#'";
}

TEST_F(SubcktExpansionTest, GlobalNodeUsedAsAPin) {
  SubcktCallContext* x1 = call(define(".subckt gsub vcc q"), "X1 a b gsub");
  EXPECT_EQ(enter("R1 vcc q 1", x1), "");
  EXPECT_EQ(errors(), Strings{"Global node 'vcc' used as argument in subcircuit definition 'gsub'"});
}

TEST_F(SubcktExpansionTest, ReservedNamesOnlyAtTheTopLevel) {
  EXPECT_EQ(enter("R1 time DCopGroup 1"), "");
  EXPECT_EQ(errors(), (Strings{"Node name 'time' is reserved. Rename node to resolve",
                               "Node name 'DCopGroup' is reserved. Rename node to resolve"}));
  SubcktCallContext* x1 = call(define(".subckt sub p q"), "X1 a b sub");
  // Inside a call the same names take the path X1 and can no longer clash with the reserved ones.
  // The error count stays at the two from the top-level device.
  EXPECT_EQ(enter("R2 time DCopGroup 1", x1), "");
  EXPECT_EQ(nodesOf("X1.R2"), (Strings{"X1.time", "X1.DCopGroup"}));
  EXPECT_EQ(errors().size(), 2u);
}

TEST_F(SubcktExpansionTest, WrongNodeCountsAndDuplicatePins) {
  SubcktDefRef sub = define(".subckt sub p q");
  std::string messages;
  // One node too few and one too many are refused alike, with a message on the line and no
  // context.
  EXPECT_EQ(call(sub, "X1 a sub", nullptr, &messages), nullptr);
  EXPECT_EQ(messages, "*** ERROR *** Instance 'X1': wrong number of nodes in call to sub-circuit 'sub'");
  EXPECT_EQ(call(sub, "X2 a b c sub", nullptr, &messages), nullptr);
  EXPECT_EQ(messages, "*** ERROR *** Instance 'X2': wrong number of nodes in call to sub-circuit 'sub'");
  EXPECT_TRUE(circ->nodeAliases().empty()) << "nothing of a refused call is entered";
  // a and A are the same pin, as names are compared without case.
  define(".subckt dup a b A", &messages);
  EXPECT_EQ(messages, "*** ERROR *** Duplicate nodes in sub-circuit definition");
}

TEST_F(SubcktExpansionTest, AngleBracketsInInstanceNames) {
  SubcktDefRef sub = define(".subckt sub p q");
  SubcktCallContext* x = call(sub, "X<1> a b sub");
  ASSERT_NE(x, nullptr);
  // Matched angle brackets are rewritten as square ones, and the new name is the one in the
  // instance path.
  EXPECT_EQ(x->instancePath(), "X[1]");
  EXPECT_FALSE(circ->entryAborted);
  // The clash arises because X<1> already took the name X[1]; the order of these two calls
  // matters. The third call fails for another reason, a '<' without its '>'.
  call(sub, "X[1] a b sub");
  EXPECT_TRUE(circ->entryAborted);
  call(sub, "Y<1 a b sub");
  EXPECT_EQ(errors(), (Strings{
      "Subcircuit 'X<1>' has been translated to 'X[1]' as the '<' and '>' characters are illegal in subcircuit "
      "calls. But the subcircuit 'X[1]' is already in use so the translation has caused a duplicate. Rename either "
      "device to resolve this problem",
      "Subcircuit 'Y<1' name is illegal. The '<' and '>' characters may only be used if they are matched. That is, "
      "there must be the same number of '<' as there are '>'"}));
}

TEST_F(SubcktExpansionTest, MultipliersMultiplyDownTheHierarchy) {
  SubcktDefRef outer = define(".subckt outer p q");
  SubcktDefRef inner = define(".subckt inner r s");
  SubcktCallContext* x1 = call(outer, "X1 a b outer params: M=2");
  // X2 stands inside X1, so its multiplier is 3*2=6. Two numbers are multiplied at once, while {k}
  // has no value yet and stays an expression, with the parent's 2 as a factor and brackets around
  // k.
  SubcktCallContext* x2 = call(inner, "X2 p q inner params: M=3", x1);
  EXPECT_EQ(x1->getMultiplierText(), "2");
  EXPECT_EQ(x2->getMultiplierText(), "6");
  SubcktCallContext* x3 = call(inner, "X3 p q inner params: M={k}", x1);
  EXPECT_EQ(x3->getMultiplierText(), "{(k)*2}");
  SubcktCallContext* x4 = call(inner, "X4 p q inner", x1);
  EXPECT_EQ(x4->getMultiplierText(), "2") << "a call without M takes its parent's";
  EXPECT_TRUE(parameters.empty());
  SubcktCallContext* x5 = call(outer, "X5 a b outer params: M=1");
  // A product of 1 counts as no multiplier.
  EXPECT_FALSE(x5->hasMultiplier());
}

TEST_F(SubcktExpansionTest, MultiplierReachesTheDevicesThatTakeIt) {
  SubcktCallContext* x1 = call(define(".subckt sub p q"), "X1 a b sub params: M=2");
  EXPECT_EQ(enter("R1 p q 1k", x1), "");
  // The multiplier is handed on as a setting of its own, and the resistance stays at 1000.
  EXPECT_EQ(settingsOf("X1.R1"), (Strings{"value=1000", "$multiplier=2"}));
  defineModel("QMOD", lkDeviceQ, "NPN");
  // The device is what reveals that M cannot be used, so the message appears when Q1 is entered
  // and not at the call.
  EXPECT_EQ(enter("Q1 p q 0 QMOD", x1),
            "*** ERROR *** Subcircuit instance 'X1': cannot specify 'M' parameter for this subcircuit. Definition "
            "contains devices of type 'TBjt' that do not support this feature");
}

TEST_F(SubcktExpansionTest, MIsAnOrdinaryParameterWhenDisabledOrDeclared) {
  EXPECT_EQ(options(".options DisableSubcktMultiplier"), "");
  SubcktCallContext* x1 = call(define(".subckt sub p q"), "X1 a b sub params: M=2");
  EXPECT_FALSE(x1->hasMultiplier());
  // With the feature off, M is a parameter like any other and gets the path of its instance.
  EXPECT_EQ(parameterTexts(), Strings{".param X1.M 2"});
  // A fresh description drops the option set above, so the second half tests the declaration
  // alone: a sub-circuit that lists M among its parameters receives it as an ordinary one.
  circ = std::make_unique<CircuitDescription>("entry test", &devices.database, 10, false);
  SubcktCallContext* x2 = call(define(".subckt msub p q params: M=1"), "X2 a b msub params: M=3");
  EXPECT_FALSE(x2->hasMultiplier());
  EXPECT_EQ(parameterTexts(), Strings{".param X2.M 3"});
}

TEST_F(SubcktExpansionTest, CallParametersAndDefaults) {
  SubcktDefRef sub = define(".subckt sub p q params: a=5 b={a+2} c=7");
  SubcktCallContext* x1 = call(sub, "X1 a b sub params: a=1 c={a+1}");
  ASSERT_NE(x1, nullptr);
  // Parameters of the call come first, then the defaults it did not give, here b. The a in c={a+1}
  // is the one given earlier in the same call, and the default b={a+2} also uses the call's a=1
  // instead of the default 5.
  EXPECT_EQ(parameterTexts(), (Strings{".param X1.a 1", ".param X1.c {X1.a+1}", ".param X1.b {X1.a+2}"}));
  EXPECT_EQ(x1->getParamNames(), (std::list<YString>{"a", "c", "b"}));
  // Found without regard to case and returned in the declared spelling; a name that is no
  // parameter comes back unchanged.
  EXPECT_EQ(x1->qualifyParamName("B"), "X1.B");
  EXPECT_EQ(x1->qualifyParamName("other"), "other");
}

TEST_F(SubcktExpansionTest, CallParametersAreExpressionsOfTheCallersScope) {
  SubcktDefRef sub = define(".subckt sub p q params: w=1");
  SubcktCallContext* x1 = call(sub, "X1 a b sub params: w=2");
  SubcktCallContext* x2 = call(sub, "X2 p q sub params: w={w+3}", x1);
  ASSERT_NE(x2, nullptr);
  // The w on the right is the w of X1, where the call is written. Taken as the new X1.X2.w it
  // would refer to itself.
  EXPECT_EQ(parameterTexts(), Strings{".param X1.X2.w {X1.w+3}"});
}

TEST_F(SubcktExpansionTest, ExpressionsInsideACall) {
  SubcktCallContext* x1 = call(define(".subckt sub p q params: a=1"), "X1 n1 n2 sub");
  // Only names in the given list are parameters and get the path, so b is left alone.
  EXPECT_EQ(substituteSubcktExpression(*circ, "a+b", *x1, {"a"}, 0), "X1.a+b");
  // Within v() and i() the names are nodes and instances, mapped whether or not they are in the
  // list.
  EXPECT_EQ(substituteSubcktExpression(*circ, "v(m)-i(R1)", *x1, {}, 0), "v(X1.m)-i(X1.R1)");
  // In a probe expression a bare name is a vector and is mapped like a node, unlike the b above.
  EXPECT_EQ(substituteProbeExpression("out", *x1, false), "X1.out");
  EXPECT_EQ(substituteProbeExpression("V(out)-I(p)", *x1, false), "V(X1.out)-I(n1)");
  EXPECT_EQ(substituteProbeExpression("p*2", *x1, false), "n1*2");
  // The quoted argument is a node name and is mapped, while the function name and the number stay.
  EXPECT_EQ(substituteProbeExpression("ComposeDigital('q', 2)", *x1, false), "ComposeDigital('n2', 2)");
  // The last argument decides about `time`: with true it stays the sweep variable, with false it
  // is an ordinary local name.
  EXPECT_EQ(substituteProbeExpression("time", *x1, true), "time");
  EXPECT_EQ(substituteProbeExpression("time", *x1, false), "X1.time");
  // The pin leads to the node 5, and a bare 5 would read as a number, so it is wrapped in V().
  SubcktCallContext* x2 = call(define(".subckt num p"), "X2 5 num");
  EXPECT_EQ(substituteProbeExpression("p", *x2, false), "V(5)") << "a node that is no vector name is probed";
}

} // namespace
