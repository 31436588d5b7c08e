// The entry pass: lines entered in entry order once per expansion, subcircuit
// calls with their parameters, recursion and missing definitions, the dummy
// element, auxiliary lines and the analysis-line check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/expr/VariableContext.h"
#include "reader/tests/support/CircuitRecord.h"
#include "reader/tests/support/DeckFixture.h"
#include "reader/tests/support/FakeAnalysisJobs.h"
#include "reader/tests/support/MemoryFile.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace deck_entry_test {

namespace {

// The single parameter of the fake sweep. IF_ASK makes it readable, which is how the swept name
// gets from the analysis job to the deck.
constexpr IFparamInfo kSweepParms[] = {
    {"param", 1, IF_STRING | IF_ASK, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
};
// Answers any query with "rload" and reports success, whatever job or parameter is asked for. The
// swept name therefore comes from here and is not parsed from the card's text.
int askSwept(JOB*, int, IFparamValue* value, int) {
  value->setString("rload");
  return 0;
}

constexpr AnalysisDescriptor kTran = fakeDescriptor(DescriptorTran, "TRAN");
// Unlike kTran, this descriptor carries a parameter table of one entry and the function that
// answers queries about it.
constexpr AnalysisDescriptor kSweep = fakeDescriptor(DescriptorSweep, "Sweep", 1, kSweepParms, askSwept);

class DeckEntry : public DeckFixture {
protected:
  // Reads the netlist, then enters it with the given analysis card. Clearing the log in between
  // leaves just the calls of the entry pass for calls() to find; the null file means that no
  // listing is written.
  void enter(const std::string& netlist, const std::string& card = ".tran 1u") {
    readAndFinish(netlist);
    entry.log.clear();
    deck.enter(circ, nullptr, YString(card));
  }

  AnalysisDescriptorRegistration tran{3, &kTran};
  AnalysisDescriptorRegistration sweep{6, &kSweep};
  // Members are initialised in the order of declaration: circuit is taken from record, and circ is
  // built on circuit. Moving one of these lines up would hand on an uninitialised pointer.
  CircuitRecord record;
  Circuit* circuit = record.circuit;
  RecordingCirc circ{entry.log, circuit};
};

// Covers a complete pass: entry order, expansion of two calls of one definition, and the state of
// the deck afterwards.
TEST_F(DeckEntry, LinesInEntryOrderAndSubcircuitsExpanded) {
  enter("t\nR1 a 0 {p}\n.param p=1k\n.subckt amp in out\nR2 in mid 1\nR3 mid out 2\n.ends\nX1 a b amp\n"
        "X2 b 0 amp\n.options reltol=1m\n");
  EXPECT_EQ(calls("options:"), (std::vector<std::string>{".options reltol=1m"}));
  // The text after "@" is the path of the expansion that owns the parameter. It is empty at top
  // level, whereas a parameter of call X1 is logged with "@X1".
  EXPECT_EQ(calls("param:"), (std::vector<std::string>{"p=1000.000000@"}));
  // In each call the formal nodes are replaced by the caller's and inner names get the call's
  // prefix. For X2 the node "in" becomes b, "out" becomes 0 and the local "mid" becomes X2.mid, so
  // the two calls do not share it.
  EXPECT_EQ(calls("device:"), (std::vector<std::string>{"R1 a 0 {p}", "X1.R2 a X1.mid 1", "X1.R3 X1.mid b 2",
                                                          "X2.R2 b X2.mid 1", "X2.R3 X2.mid 0 2"}));
  EXPECT_EQ(calls("expand:"), (std::vector<std::string>{"X1:amp", "X2:amp"}));
  // Compares positions in the log. If the .param call were missing, find would return end() and
  // the comparison below would fail as well.
  const auto order = std::find(entry.log.begin(), entry.log.end(), "param:p=1000.000000@");
  EXPECT_LT(order - entry.log.begin(),
            std::find(entry.log.begin(), entry.log.end(), "device:R1 a 0 {p}") - entry.log.begin())
      << "the .param below the line that uses it is entered first";
  EXPECT_EQ(deck.getAnalysisCardText(), ".tran 1u");
  // Entering a call changes the current expansion, so after the pass the stack must be empty and
  // the current expansion must be the top one again.
  EXPECT_TRUE(deck.expansionStack.empty());
  EXPECT_EQ(deck.currentExpansion, deck.topExpansion.get());
  EXPECT_EQ(deck.countDeviceLines(), 10) << "R1, .param, .options, .ends and two calls of three lines each";
}

TEST_F(DeckEntry, LinesWithErrorsRecursionAndMissingDefinitions) {
  // Three problems in one deck: R1 lacks a node, X9 calls the definition it stands in, and X2
  // names no known definition. None of them stops the pass, as R2 and X1.R5 are still entered.
  enter("t\nR1 a\nR2 a 0 1\n.subckt loop p\nX9 p loop\nR5 p 0 1\n.ends\nX1 a loop\nX2 a nowhere\n");
  EXPECT_EQ(calls("device:"), (std::vector<std::string>{"R2 a 0 1", "X1.R5 a 0 1"}));
  // A missing definition is reported to the circuit, while the recursive call is reported on the
  // line inside the body.
  EXPECT_EQ(circ.errors, (std::vector<std::string>{"Cannot find definition for sub-circuit 'nowhere'"}));
  // New references go to the front of the list, so "loop", seen before "nowhere", is at the back.
  // Its first line is the .subckt line itself, and the one after it is the recursive call.
  const LineList& body = *deck.topScope->subcktRefs.back().getLines();
  const NetlistLine* inner = *std::next(body.begin());
  EXPECT_EQ(inner->text, "X9 p loop");
  EXPECT_EQ(inner->messages, "*** ERROR *** Subcircuit call is recursive");
}

TEST_F(DeckEntry, CallParametersAndIllegalInstancePaths) {
  // The definition's default g=1 is overridden by the call, so X1 enters g=2. The name X-2
  // contains a minus sign, one of the characters refused for calls that pass parameters, and so no
  // parameter is entered for it.
  enter("t\n.subckt amp in params: g=1\nR1 in 0 {g}\n.ends\nX1 a amp params: g=2\nX-2 b amp params: g=3\n");
  EXPECT_EQ(calls("param:"), (std::vector<std::string>{"g=2.000000@X1"})) << "no substitution for call parameters";
  EXPECT_TRUE(calls("substitute:").empty());
  const NetlistLine* bad = deck.topLines.back();
  EXPECT_EQ(bad->messages,
            "*** ERROR *** Illegal subcircuit reference - 'X-2'.\nThe characters: ' \t()^+-*/,&|='\nmay not be "
            "used to call a subcircuit that uses parameters");
}

TEST_F(DeckEntry, SweptParameterOfTheCardExistsDuringEntry) {
  // The swept parameter has to exist before R1 is entered, since the expression {rload} refers to
  // it.
  enter("t\nR1 a 0 {rload}\n", ".tran 1n 1u SWEEP param rload 1 2");
  // Starts at -1 so that the 0.0 expected below must have come from the circuit. The value is 0
  // and not the sweep's start value 1 from the card.
  double value = -1;
  EXPECT_EQ(CKTgetParamValue(circuit, "rload", &value), 0);
  EXPECT_EQ(value, 0.0);
}

TEST_F(DeckEntry, DummyElementOnlyForACircuitWithoutNodes) {
  readAndFinish("t\n");
  // The same circuit is tried with a node count of 1 and then of 2. The single device call
  // expected at the end shows that the second attempt added nothing.
  circ.nodeCount = 1;
  deck.enterDummyNode(circ);
  circ.nodeCount = 2;
  deck.enterDummyNode(circ);
  EXPECT_EQ(calls("device:"), (std::vector<std::string>{"R$$R1 R1#DummyNode 0 1k"}));
}

TEST_F(DeckEntry, AuxiliaryLinesUseTheDecksModels) {
  // The model is defined in the main deck alone; the auxiliary D9 can be entered because its lines
  // see that deck's definitions.
  enter("t\n.model dmod D\nD1 a 0 dmod\n");
  MemoryFile list;
  deck.enterAuxiliaryLines({YString("D9 a b dmod"), YString(".param q=2")}, circ, list.file(), nullptr);
  EXPECT_EQ(calls("device:"), (std::vector<std::string>{"D1 a 0 dmod", "D9 a b dmod"}));
  EXPECT_EQ(list.text(), "D9 a b dmod\n.param q=2\n\nD9 a b dmod\n.param q=2\n")
      << "the texts, then the auxiliary deck's listing under an empty title";
  EXPECT_TRUE(deck.enterBridges(circ, nullptr, nullptr)) << "no co-simulator, no bridges";
}

TEST_F(DeckEntry, AnalysisLinesAreCheckedInAScratchDescription) {
  // The fixture registers a transient and a sweep analysis but no operating point, so .op is the
  // line that must fail.
  readAndFinish("t\n.tran 1u\n.op\n");
  EXPECT_FALSE(deck.checkAnalysisLines(nullptr)) << "no operating-point analysis is registered";
  // The lines are tried on a temporary circuit, logged as "temp:2", and not on the fixture's own
  // circ.
  EXPECT_EQ(calls("circ:"), (std::vector<std::string>{"temp:2"}));
  std::vector<NetlistLine*> lines;
  // The message is left on the deck's own analysis line, so it can be read here after the
  // temporary circuit has done its work.
  deck.getAnalysisLines(lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]->messages, "*** ERROR *** DC operating point analysis is not supported by this version");
}

} // namespace

}  // namespace deck_entry_test
